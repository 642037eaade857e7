// Wallet commands for the pages: one thin function per command; failures reject with the back
// end's text. Shared by the wallets, token accounts, mint, topology and transfer pages.
import { invoke, type KeyScheme, type Wallet, type WalletVault, type WalletWithBox } from "../shell/commands";

export type WalletKind = "derived" | "import" | "watch";

export interface CreateWalletOptions {
  mode?: WalletKind;
  keyScheme?: KeyScheme;
  base58Secret?: string;
  publicKey?: string;
}

export function listWalletsForBox(boxId: string): Promise<Wallet[]> {
  return invoke("wallet_list_for_box", { boxId });
}

/**
 * Imports a secret key, adds a watch-only key, or derives a key from the box's phrase. Answers the
 * wallets of other boxes that hold an imported or watched key already (none for a derived one).
 */
export async function createWallet(
  boxId: string,
  title: string,
  description: string,
  { mode, keyScheme = "solana_ed25519", base58Secret, publicKey }: CreateWalletOptions = {},
): Promise<WalletWithBox[]> {
  if (mode === "import") {
    const added = await invoke("wallet_import_with_secret", { boxId, title, description, base58Secret: (base58Secret ?? "").trim() });
    return added.in_other_boxes;
  }
  if (mode === "watch") {
    const added = await invoke("wallet_create_watch_only", { boxId, title, description, publicKey: (publicKey ?? "").trim() });
    return added.in_other_boxes;
  }
  await invoke("wallet_create", { boxId, title, description, keyScheme });
  return [];
}

export async function saveWallet(id: string, title: string, description: string): Promise<void> {
  await invoke("wallet_save", { id, title, description });
}

export async function deleteWallet(id: string): Promise<void> {
  await invoke("wallet_delete", { id });
}

/** The wallet's stored keys (no password asked). Keep the answer only while it is shown. */
export function getWalletVault(id: string): Promise<WalletVault> {
  return invoke("wallet_get_vault", { id });
}

export function listWalletsWithBox(): Promise<WalletWithBox[]> {
  return invoke("wallet_list_with_box");
}

/** As `listWalletsWithBox`, only the wallets that have stored keys. */
export function listWalletsWithSecret(): Promise<WalletWithBox[]> {
  return invoke("wallet_list_with_box_and_secret");
}

/** The SOL balance of a public key, in SOL. */
export function getSolBalance(pubkey: string): Promise<number> {
  return invoke("get_sol_balance_cmd", { pubkey });
}

/** Reads every wallet's SOL balance from the chain into the local table. */
export async function syncAllSolBalances(): Promise<void> {
  await invoke("wallet_sync_all_sol_balances");
}
