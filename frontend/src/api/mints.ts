// Mint commands for the pages: one thin function per command; failures reject with the back
// end's text. The mint list functions are shared by the mints page and its on-chain dialogs.
import {
  invoke,
  type CreateMintOnchainInput,
  type MintsImportPayload,
  type MintToExistingInput,
  type MintValues,
  type SetMintAuthorityInput,
} from "../shell/commands";

/** The mint list with the on-chain supplies: the one the accounts' dialogs read too. */
export { listMintsWithSupply as loadMints } from "./accounts";

export async function createMint({ symbol, address, decimals }: MintValues): Promise<void> {
  await invoke("mint_create", { symbol, address, decimals });
}

export async function updateMint(id: string, { symbol, address, decimals }: MintValues): Promise<void> {
  await invoke("mint_update", { id, symbol, address, decimals });
}

export async function deleteMint(id: string): Promise<void> {
  await invoke("mint_delete", { id });
}

export async function syncAccountsCommand(): Promise<void> {
  await invoke("sync_all_accounts");
}

export function createMintOnchain(input: CreateMintOnchainInput) {
  return invoke("mint_create_onchain", { input });
}

export function mintToExisting(input: MintToExistingInput) {
  return invoke("mint_mint_to_existing", { input });
}

export async function setMintAuthority(input: SetMintAuthorityInput): Promise<void> {
  await invoke("mint_set_mint_authority", { input });
}

/** The mint list file's text, as it is to be written. */
export function exportMintsJson(): Promise<string> {
  return invoke("mint_export_json");
}

export function importMintsJson(payload: MintsImportPayload) {
  return invoke("mint_import_json", { payload });
}
