// What the token accounts page derives from its rows: which rows a link to one account shows,
// whether the filter buttons are worth showing, and the labels of a card.
import { shortenAddress } from "../../lib/format";
import type { AccountCounts, TokenAccount } from "../../shell/commands";

export type { AccountCounts };

/** The row named by a link, when the wallet has it; else every row. */
export function narrowToAccount(rows: TokenAccount[], accountAddress: string): TokenAccount[] {
  if (accountAddress === "") return rows;
  const named = rows.filter((row) => row.address === accountAddress);
  return named.length > 0 ? named : rows;
}

/**
 * Filters help only when both kinds exist among several accounts; unknown counts (not read yet,
 * or failed) show them anyway. A link to one account never shows them.
 */
export function showsFilters(accountAddress: string, counts: AccountCounts | null): boolean {
  if (accountAddress !== "") return false;
  if (counts === null) return true;
  return counts.all > 1 && counts.mint > 0 && counts.ata > 0;
}

const LABEL_MAX = 20;

/** The card's title: the symbol (else the mint), shortened beyond 20 characters. */
export function cardLabel(row: Pick<TokenAccount, "token_symbol" | "mint">): { shown: string; full: string | null } {
  const label = row.token_symbol === "" ? row.mint : row.token_symbol;
  return label.length <= LABEL_MAX ? { shown: label, full: null } : { shown: shortenAddress(label, 6, 6), full: label };
}

/** The translation key (namespace acc) of the account's token program. */
export function programLabelKey(program: string): "program2022" | "programClassic" {
  return program.toLowerCase() === "2022" ? "program2022" : "programClassic";
}

/** The details of a failed list load in the error log. */
export function loadDetails(walletId: string, filter: string, accountAddress: string): string {
  return `WalletId: ${walletId}, Filter: ${filter}, Account: ${accountAddress === "" ? "n/a" : accountAddress}`;
}
