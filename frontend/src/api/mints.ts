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

/** The mint list (or the mints of a window of it), each mint with its raw on-chain supply. */
export function listMintsWithSupply(window: { offset?: number; limit?: number } = {}): Promise<MintWithSupply[]> {
  return invoke("mints_load_with_supply", window);
}

/** The mint list as stored, nothing asked of the node: every mint's `supply` is null. */
export function listStoredMints(): Promise<MintWithSupply[]> {
  return invoke("mints_load", {});
}

/** Mints whose supplies the first read asks for: one supply request's worth, screens of cards. */
export const FIRST_MINTS = 100;
/** Mints of each read after the first: the supply requests the back end has under way at once. */
export const SUPPLY_WINDOW = 400;

/**
 * The supplies of the mint list, read a window at a time from the top (FIRST_MINTS, then
 * SUPPLY_WINDOW at a time), each window's mints given to `onWindow` as they come, until a window
 * comes back short or `isCurrent` says a later read took over. Rejects with the first failure.
 */
export async function readMintSupplies(onWindow: (mints: MintWithSupply[]) => void, isCurrent: () => boolean): Promise<void> {
  for (let offset = 0, limit = FIRST_MINTS; ; offset += limit, limit = SUPPLY_WINDOW) {
    const mints = await listMintsWithSupply({ offset, limit });
    if (!isCurrent()) return;
    onWindow(mints);
    if (mints.length < limit) return;
  }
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

/** Mints `input.amount` raw units, counted in `decimals`: the chain refuses them if they are not the mint's. */
export function mintToExisting(input: MintToExistingInput, decimals: number) {
  return invoke("mint_mint_to_existing", { input, decimals });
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
