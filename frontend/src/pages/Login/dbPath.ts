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
