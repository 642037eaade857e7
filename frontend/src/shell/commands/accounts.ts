// Token account commands.
import { bool, integer, list, members, nothing, record, text, textOrEmpty } from "../decode";
import type { AnswerDecoders, NoArgs } from "./contract";

/** A token account of a wallet, as the local table holds it. */
export interface TokenAccount {
  owner: string;
  address: string;
  mint: string;
  /** The mint list's symbol, else the mint address. */
  token_symbol: string;
  /** Smallest units; scale with `decimals`. */
  raw_balance: number;
  decimals: number;
  is_frozen: boolean;
  /** "classic" or "2022", as stored. */
  program: string;
}

export type AccountFilter = "all" | "mint" | "ata";

/** How many token accounts a wallet lists under each filter. */
export interface AccountCounts {
  all: number;
  mint: number;
  ata: number;
}

/** The wallet that owns, signs and pays, and the mint of its new associated token account. */
export interface CreateAccountInput {
  walletId: string;
  mint: string;
  /** Not sent: the token program to fall back on ("2022", or another text for the classic one) when the mint's owner cannot be read. */
  program?: string;
}

export interface CreatedTokenAccount {
  ata: string;
}

export interface AccountCommands {
  /**
   * With `offset` and `limit`, only that window of the list; with `search`, only the accounts whose
   * symbol holds it (letters in either case) or whose address or mint begins with it.
   */
  get_accounts: {
    args: { walletId: string; filter: AccountFilter; offset?: number; limit?: number; search?: string };
    answer: TokenAccount[];
  };
  /**
   * The accounts of every wallet that has any, by wallet id; with `offset` and `limit`, only that
   * window of all of them, wallet after wallet (a wallet's rows may be split between two windows).
   */
  get_accounts_of_every_wallet: { args: { offset?: number; limit?: number }; answer: Record<string, TokenAccount[]> };
  /** How many accounts `get_accounts_of_every_wallet` lists for each wallet that has any, by wallet id. */
  count_accounts_of_every_wallet: { args: NoArgs; answer: Map<string, number> };
  get_account_counts: { args: { walletId: string }; answer: AccountCounts };
  create_account: { args: { input: CreateAccountInput }; answer: CreatedTokenAccount };
  freeze_account: { args: { walletId: string; tokenAccount: string; mint: string }; answer: null };
  thaw_account: { args: { walletId: string; tokenAccount: string; mint: string }; answer: null };
  sync_all_accounts: { args: NoArgs; answer: null };
  sync_wallet_accounts: { args: { walletId: string }; answer: null };
}

const tokenAccount = record<TokenAccount>({
  owner: text,
  address: text,
  mint: text,
  token_symbol: textOrEmpty,
  raw_balance: integer,
  decimals: integer,
  is_frozen: bool,
  program: textOrEmpty,
});

const accountsByWallet = members(list(tokenAccount));
const countsByWallet = members(integer);

export const accountAnswers: AnswerDecoders<AccountCommands> = {
  get_accounts: list(tokenAccount),
  get_accounts_of_every_wallet: (v) => Object.fromEntries(accountsByWallet(v)),
  count_accounts_of_every_wallet: (v) => new Map(countsByWallet(v)),
  get_account_counts: record<AccountCounts>({ all: integer, mint: integer, ata: integer }),
  create_account: record<CreatedTokenAccount>({ ata: text }),
  freeze_account: nothing,
  thaw_account: nothing,
  sync_all_accounts: nothing,
  sync_wallet_accounts: nothing,
};
