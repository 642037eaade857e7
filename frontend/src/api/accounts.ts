// Token account commands for the pages: one thin function per command; failures reject with the
// back end's text. Shared by the token accounts, transfer and topology pages.
import { invoke, type AccountCounts, type AccountFilter, type MintWithSupply, type TokenAccount } from "../shell/commands";

export interface AccountOfWallet {
  walletId: string;
  tokenAccount: string;
  mint: string;
}

export function getAccounts(walletId: string, filter: AccountFilter = "all"): Promise<TokenAccount[]> {
  return invoke("get_accounts", { walletId, filter });
}

/** The rows `offset` to `offset + limit` of the wallet's list under the filter. */
export function getAccountsWindow(walletId: string, filter: AccountFilter, offset: number, limit: number): Promise<TokenAccount[]> {
  return invoke("get_accounts", { walletId, filter, offset, limit });
}

/** How many rows each filter lists. */
export function getAccountCounts(walletId: string): Promise<AccountCounts> {
  return invoke("get_account_counts", { walletId });
}

/** The token accounts of every wallet in one read; a wallet without any is absent. */
export function getAccountsOfEveryWallet(): Promise<Record<string, TokenAccount[]>> {
  return invoke("get_accounts_of_every_wallet");
}

/** Creates the wallet's associated account for the mint; the back end picks the token program. */
export async function createTokenAccount(input: { walletId: string; mint: string }): Promise<{ ata: string }> {
  const { ata } = await invoke("create_account", { input: { walletId: input.walletId, mint: input.mint } });
  return { ata };
}

export async function freezeTokenAccount({ walletId, tokenAccount, mint }: AccountOfWallet): Promise<void> {
  await invoke("freeze_account", { walletId, tokenAccount, mint });
}

export async function thawTokenAccount({ walletId, tokenAccount, mint }: AccountOfWallet): Promise<void> {
  await invoke("thaw_account", { walletId, tokenAccount, mint });
}

/** The mint list with the on-chain supplies. */
export function listMintsWithSupply(): Promise<MintWithSupply[]> {
  return invoke("mints_load_with_supply");
}
