import { store } from "../../shell/platform";
import { createStore } from "../../lib/store";

export const DB_PATH_KEY = "db_path";

/**
 * The login form's choice of database, kept while the window lives: the path read from (or
 * written to) the store file, and whether the form is in its create mode.
 */
export interface LoginChoice {
  dbPath: string | null;
  createMode: boolean;
  setDbPath: (path: string | null) => void;
  setCreateMode: (on: boolean) => void;
}

export const loginStore = createStore<LoginChoice>((set) => ({
  dbPath: null,
  createMode: false,
  setDbPath: (dbPath) => set({ dbPath }),
  setCreateMode: (createMode) => set({ createMode }),
}));

export async function readDbPath(): Promise<string | null> {
  const rid = await store.load();
  const value = await store.get(rid, DB_PATH_KEY);
  return typeof value === "string" && value !== "" ? value : null;
}

export async function writeDbPath(path: string): Promise<void> {
  const rid = await store.load();
  await store.set(rid, DB_PATH_KEY, path);
  await store.save(rid);
}

/**
 * Creates the database at `path` with `create`. The back end reads the path from the store, so it
 * is saved first; when the creation fails the store gets back what it held before, so that the
 * next start does not point at a file that was never made.
 */
export async function createDbAt(path: string, create: () => Promise<unknown>): Promise<void> {
  const rid = await store.load();
  const before = await store.get(rid, DB_PATH_KEY);
  await writeDbPath(path);
  try {
    await create();
  } catch (e) {
    // The creation's failure is the one to report, even when putting the store back fails too.
    await restoreDbPath(rid, before).catch(() => {});
    throw e;
  }
}

async function restoreDbPath(rid: number, before: unknown): Promise<void> {
  if (before === null || before === undefined) await store.delete(rid, DB_PATH_KEY);
  else await store.set(rid, DB_PATH_KEY, before);
  await store.save(rid);
}
