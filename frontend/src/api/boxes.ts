// Box commands for the pages: one thin function per command; failures reject with the back end's
// text.
import { invoke, type Box } from "../shell/commands";

export function listBoxes(): Promise<Box[]> {
  return invoke("wallet_box_list");
}

export async function createBox(title?: string, description?: string): Promise<void> {
  await invoke("wallet_box_create", { title: title ?? "", description: description ?? "" });
}

export async function saveBox(id: string, title?: string, description?: string): Promise<void> {
  await invoke("wallet_box_save", { id, title: title ?? "", description: description ?? "" });
}

export async function deleteBox(id: string): Promise<void> {
  await invoke("wallet_box_delete", { id });
}

/** The box's phrase, answered only when `password` opens the database; trimmed as the login trims. */
export async function readSeedPhrase(boxId: string, password: string): Promise<{ seedPhrase: string }> {
  const answer = await invoke("wallet_box_seed_phrase", { id: boxId, password: password.trim() });
  return { seedPhrase: answer.seed_phrase };
}
