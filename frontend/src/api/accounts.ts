// Token account commands for the pages: one thin function per command; failures reject with the
// back end's text. Shared by the token accounts, transfer and topology pages.
import { invoke, type AccountCounts, type AccountFilter, type TokenAccount } from "../shell/commands";

export interface AccountOfWallet {
  walletId: string;
  tokenAccount: string;
  mint: string;
}

/** The wallet's list under the filter; with `rows`, only rows `offset` to `offset + limit` of it. */
export function getAccounts(
  walletId: string,
  filter: AccountFilter = "all",
  rows?: { offset: number; limit: number },
): Promise<TokenAccount[]> {
  return invoke("get_accounts", rows === undefined ? { walletId, filter } : { walletId, filter, ...rows });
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

/** Reads one wallet's token accounts from the chain into the local table. */
export async function syncWalletAccounts(walletId: string): Promise<void> {
  await invoke("sync_wallet_accounts", { walletId });
}

/** Reads every wallet's token accounts from the chain into the local table. */
export async function syncAllAccounts(): Promise<void> {
  await invoke("sync_all_accounts");
}
