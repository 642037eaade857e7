// Token account commands.
import { bool, integer, list, nothing, record, text, textOrEmpty } from "../decode";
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

export interface CreatedTokenAccount {
  ata: string;
}

export interface AccountCommands {
  get_accounts: { args: { walletId: string; filter: AccountFilter }; answer: TokenAccount[] };
  create_account: { args: { input: { walletId: string; mint: string } }; answer: CreatedTokenAccount };
  freeze_account: { args: { walletId: string; tokenAccount: string; mint: string }; answer: null };
  thaw_account: { args: { walletId: string; tokenAccount: string; mint: string }; answer: null };
  sync_all_accounts: { args: NoArgs; answer: null };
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

export const accountAnswers: AnswerDecoders<AccountCommands> = {
  get_accounts: list(tokenAccount),
  create_account: record<CreatedTokenAccount>({ ata: text }),
  freeze_account: nothing,
  thaw_account: nothing,
  sync_all_accounts: nothing,
};
