import { atom } from "jotai";
import { store } from "../shell/platform";

export const DB_PATH_KEY = "db_path";

export const dbPathAtom = atom<string | null>(null);
export const createModeAtom = atom(false);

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
