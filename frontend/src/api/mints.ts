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

/** Mints read ahead of the rest of the list: one supply request's worth, screens of cards. */
export const FIRST_MINTS = 100;

/**
 * The mint list as `listMintsWithSupply` answers it; its first FIRST_MINTS mints go to `showFirst`
 * as soon as they are read, so a long list's first screen does not wait on the supplies of every
 * mint. Both parts are asked for at once: a node that does not answer costs one time-out.
 */
export function listMintsFirstScreenFirst(showFirst: (first: MintWithSupply[]) => void): Promise<MintWithSupply[]> {
  const first = listMintsWithSupply({ limit: FIRST_MINTS });
  const rest = listMintsWithSupply({ offset: FIRST_MINTS });
  // A failure is the whole list's to report.
  first.then(showFirst, () => {});
  // A list that fits in the first part is that part itself, so the page has nothing to draw again.
  return Promise.all([first, rest]).then(([head, tail]) => (tail.length === 0 ? head : head.concat(tail)));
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
