// Token account commands for the pages: one thin function per command; failures reject with the
// back end's text. Shared by the token accounts, transfer and topology pages.
import { invoke, type AccountCounts, type AccountFilter, type TokenAccount } from "../shell/commands";

export interface AccountOfWallet {
  walletId: string;
  tokenAccount: string;
  mint: string;
}

/**
 * The wallet's list under the filter; with `rows`, only rows `offset` to `offset + limit` of it,
 * and with `rows.search` those of the accounts it finds (see the command).
 */
export function getAccounts(
  walletId: string,
  filter: AccountFilter = "all",
  rows?: { offset: number; limit: number; search?: string },
): Promise<TokenAccount[]> {
  return invoke("get_accounts", rows === undefined ? { walletId, filter } : { walletId, filter, ...rows });
}

/** How many accounts `getAccountsOfEveryWallet` reads for each wallet that has any. */
export function countAccountsOfEveryWallet(): Promise<Map<string, number>> {
  return invoke("count_accounts_of_every_wallet");
}

/** How many rows each filter lists. */
export function getAccountCounts(walletId: string): Promise<AccountCounts> {
  return invoke("get_account_counts", { walletId });
}

/** How many accounts one request of `getAccountsOfEveryWallet` reads. */
export const ACCOUNTS_PER_READ = 2500;
// Requests under way at once after the first: the back end makes one answer while the page reads
// the other. Each answer holds the window's thread for 20-30 ms at 2,500 accounts (its text handed
// over, parsed, checked, then the caller's work on it), and the window draws no frame while answers
// wait: four under way came back to back and held it past 100 ms.
const READS_AT_ONCE = 2;

type ByWallet = Record<string, TokenAccount[]>;

/** One window of `getAccountsOfEveryWallet`'s listing: its place among the windows, and its rows by wallet. */
export interface AccountsWindow {
  index: number;
  byWallet: ByWallet;
}

const accountsIn = (window: ByWallet) => Object.values(window).reduce((n, rows) => n + rows.length, 0);

/**
 * The token accounts of every wallet; a wallet without any is absent. Read ACCOUNTS_PER_READ at
 * a time, the first window alone and, when the list goes on, the rest READS_AT_ONCE at once: the
 * answer of tens of thousands of accounts in one piece held the window's thread for the better
 * part of a second while the page read it. `onWindow` is given each window with rows as it comes,
 * in any order, so that a caller can work on the rows while the next windows are read. The first
 * window is asked for once `first` (when given) has settled, the windows after it once `rest` has;
 * after each window that came, the next is asked for once `between` (when given) has resolved: a
 * page gives it the next frame drawn, so that the window draws between the answers.
 */
export async function getAccountsOfEveryWallet(
  onWindow?: (window: AccountsWindow) => void,
  {
    first: firstAsked,
    rest,
    between,
  }: { first?: Promise<unknown>; rest?: Promise<unknown>; between?: () => Promise<void> } = {},
): Promise<ByWallet> {
  const read = async (index: number) => {
    const byWallet = await invoke("get_accounts_of_every_wallet", {
      offset: index * ACCOUNTS_PER_READ,
      limit: ACCOUNTS_PER_READ,
    });
    const rows = accountsIn(byWallet);
    if (rows > 0) onWindow?.({ index, byWallet });
    return { byWallet, rows };
  };
  await firstAsked?.catch(() => {});
  const first = await read(0);
  const windows: ByWallet[] = [first.byWallet];
  // The index of the first window past the end, once a window came back short.
  let end = first.rows < ACCOUNTS_PER_READ ? 1 : Infinity;
  if (end === 1) return first.byWallet;
  await rest?.catch(() => {});
  let next = 1;
  // The answer is whole once every window before the end came: the windows asked for past the
  // end (read side by side before the end was known) are not waited for, and their failures
  // are no failure of the answer.
  return new Promise((resolve, reject) => {
    let settled = false;
    const settle = () => {
      if (settled || end === Infinity) return;
      for (let i = 0; i < end; i++) if (windows[i] === undefined) return;
      settled = true;
      resolve(joinWindows(windows.slice(0, end)));
    };
    const reader = async () => {
      while (next < end && !settled) {
        const index = next++;
        let window: Awaited<ReturnType<typeof read>>;
        try {
          window = await read(index);
        } catch (e) {
          if (!settled && index < end) {
            settled = true;
            reject(e);
          }
          return;
        }
        windows[index] = window.byWallet;
        if (window.rows < ACCOUNTS_PER_READ) end = Math.min(end, index + 1);
        settle();
        if (between !== undefined && next < end && !settled) await between();
      }
    };
    for (let i = 0; i < READS_AT_ONCE; i++) void reader();
  });
}

/** The windows of the listing, in order, joined into the whole answer. */
function joinWindows(windows: ByWallet[]): ByWallet {
  const byWallet: ByWallet = {};
  for (const window of windows) {
    for (const [walletId, rows] of Object.entries(window)) {
      const joined = byWallet[walletId];
      // A wallet's rows split between two windows continue where the first part ends.
      byWallet[walletId] = joined === undefined ? rows : joined.concat(rows);
    }
  }
  return byWallet;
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
