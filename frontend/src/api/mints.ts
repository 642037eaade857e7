// Mint commands for the pages: one thin function per command; failures reject with the back
// end's text. Shared by the mints, token accounts and topology pages.
import {
  invoke,
  type CreateMintOnchainInput,
  type MintsImportPayload,
  type MintWithSupply,
  type MintToExistingInput,
  type MintValues,
  type SetMintAuthorityInput,
} from "../shell/commands";

/** The mint list, each mint with its raw on-chain supply. */
export function listMintsWithSupply(): Promise<MintWithSupply[]> {
  return invoke("mints_load_with_supply");
}

export async function createMint({ symbol, address, decimals }: MintValues): Promise<void> {
  await invoke("mint_create", { symbol, address, decimals });
}

export async function updateMint(id: string, { symbol, address, decimals }: MintValues): Promise<void> {
  await invoke("mint_update", { id, symbol, address, decimals });
}

export async function deleteMint(id: string): Promise<void> {
  await invoke("mint_delete", { id });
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
