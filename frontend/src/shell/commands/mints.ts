// Mint commands: the mint list, its file, and the on-chain mint operations.
import { integer, list, nothing, numberOrNull, record, text, textOrEmpty, textOrNull } from "../decode";
import type { AnswerDecoders, NoArgs } from "./contract";

/** A mint of the mint list with its raw on-chain supply (null when it could not be read). */
export interface MintWithSupply {
  id: string;
  symbol: string;
  address: string;
  decimals: number;
  supply: number | null;
  /** Why there is no supply (the node could not be reached, no mint at the address, ...). */
  supply_error?: string | null;
  /**
   * The decimals the chain reports for the mint, read with its supply (null without one). Raw
   * amounts of the mint are counted in these; `decimals` is what the list's entry says.
   */
  chain_decimals?: number | null;
}

/** The decimals the mint's raw amounts are counted in: the chain's where known, else the list's. */
export function mintDecimals(mint: Pick<MintWithSupply, "decimals" | "chain_decimals">): number {
  return mint.chain_decimals ?? mint.decimals;
}

export interface MintValues {
  symbol: string;
  address: string;
  decimals: number;
}

export type TokenProgramChoice = "classic" | "2022";
export type AuthorityType = "mint" | "freeze";

/** Holds a secret (`base58_secret`): build it right before the call and never keep it. */
export interface CreateMintOnchainInput {
  base58_secret: string;
  decimals: number;
  initial_supply: number;
  program: TokenProgramChoice;
  freeze_authority: string;
  recipient_owner?: string;
}

export interface CreateMintOnchainResult {
  sig_create: string;
  sig_mint_to: string | null;
  mint: string;
  recipient_ata: string | null;
  program: string;
}

/** Holds a secret (`base58_secret`): build it right before the call and never keep it. */
export interface MintToExistingInput {
  base58_secret: string;
  mint: string;
  amount: number;
  program: TokenProgramChoice;
  recipient_owner?: string;
}

export interface MintToExistingResult {
  sig_mint_to: string;
  recipient_ata: string;
}

/** Holds a secret (`base58_secret`): build it right before the call and never keep it. */
export interface SetMintAuthorityInput {
  base58_secret: string;
  mint: string;
  authority_type: AuthorityType;
  new_authority: string | null;
  program: TokenProgramChoice;
}

export interface MintsImportPayload {
  version: number;
  cluster: string;
  mints: MintValues[];
}

export interface MintsImportResult {
  inserted: number;
  skipped: number;
  errors: string[];
}

export interface MintCommands {
  /** The whole list, or with `offset` and `limit` the mints of that window of it. */
  mints_load_with_supply: { args: { offset?: number; limit?: number }; answer: MintWithSupply[] };
  /** The list as stored, nothing asked of the node: every `supply` null. */
  mints_load: { args: { offset?: number; limit?: number }; answer: MintWithSupply[] };
  mint_create: { args: MintValues; answer: null };
  mint_update: { args: { id: string } & MintValues; answer: null };
  mint_delete: { args: { id: string }; answer: null };
  mint_export_json: { args: NoArgs; answer: string };
  mint_import_json: { args: { payload: MintsImportPayload }; answer: MintsImportResult };
  mint_create_onchain: { args: { input: CreateMintOnchainInput }; answer: CreateMintOnchainResult };
  mint_mint_to_existing: { args: { input: MintToExistingInput; decimals?: number }; answer: MintToExistingResult };
  mint_set_mint_authority: { args: { input: SetMintAuthorityInput }; answer: null };
}

const mintList = list(
  record<MintWithSupply>({
    id: text,
    symbol: textOrEmpty,
    address: textOrEmpty,
    decimals: integer,
    supply: numberOrNull,
    supply_error: textOrNull,
    chain_decimals: numberOrNull,
  }),
);

export const mintAnswers: AnswerDecoders<MintCommands> = {
  mints_load_with_supply: mintList,
  mints_load: mintList,
  mint_create: nothing,
  mint_update: nothing,
  mint_delete: nothing,
  mint_export_json: text,
  mint_import_json: record<MintsImportResult>({
    inserted: integer,
    skipped: integer,
    errors: (v) => (v === null || v === undefined ? [] : list(text)(v)),
  }),
  mint_create_onchain: record<CreateMintOnchainResult>({
    sig_create: text,
    sig_mint_to: textOrNull,
    mint: text,
    recipient_ata: textOrNull,
    program: textOrEmpty,
  }),
  mint_mint_to_existing: record<MintToExistingResult>({ sig_mint_to: text, recipient_ata: text }),
  mint_set_mint_authority: nothing,
};
