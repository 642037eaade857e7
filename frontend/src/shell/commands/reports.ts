// The transaction log, its transfers and other sends whose outcome was unknown, and the topology
// view's stored snapshot.
import { anything, bool, DecodeError, integer, isRecord, list, nothing, numberOrNull, record, text, textOrNull } from "../decode";
import type { AnswerDecoders, NoArgs } from "./contract";

/** One row of the transaction log. Amounts are raw: lamports, or token units by `token_decimals`. */
export interface TransactionRecord {
  tx_id: string;
  watched_address: string;
  mint: string | null;
  symbol: string | null;
  network: string | null;
  direction: string | null;
  status: string | null;
  amount: number | null;
  network_fee: number | null;
  provider_fee: number | null;
  native_fee_symbol: string | null;
  token_decimals: number | null;
  from_address: string | null;
  to_address: string | null;
  timestamp: number | null;
  created_at: number | null;
  slot: number | null;
  confirmations: number | null;
  block_height: number | null;
  internal: boolean;
  raw_data: string | null;
  note: string | null;
  cluster: string | null;
}

/** What a settlement of the transfers whose outcome was unknown did with them. */
export interface SettledTransfers {
  /** Finalized on chain: their rows are in the log now. */
  logged: number;
  /** Failed on chain, or expired without landing. */
  dropped: number;
  /** Still without an answer. */
  pending: number;
}

/** A transfer from a wallet whose outcome is not known yet (sent to the session's cluster). */
export interface PendingTransfer {
  signature: string;
  to: string;
  mint: string;
  symbol: string;
  /** Raw units: lamports, or token units by `token_decimals`. */
  amount: number;
  token_decimals: number;
}

/** What asking the chain about one pending transfer found. */
export type PendingSettlement = "logged" | "dropped" | "pending";

const SETTLEMENTS: readonly PendingSettlement[] = ["logged", "dropped", "pending"];

const pendingSettlement = (value: unknown): PendingSettlement => {
  const told = text(value);
  if (!(SETTLEMENTS as readonly string[]).includes(told)) throw new DecodeError(`unknown settlement ${told}`);
  return told as PendingSettlement;
};

/** The kinds of sends other than transfers that are held while one of them may still land. */
export type SendKind = "mint_more" | "mint_create" | "account_create" | "account_freeze" | "mint_authority" | "pool_execute";

const SEND_KINDS: readonly SendKind[] = ["mint_more", "mint_create", "account_create", "account_freeze", "mint_authority", "pool_execute"];

const sendKind = (value: unknown): SendKind => {
  const told = text(value);
  if (!(SEND_KINDS as readonly string[]).includes(told)) throw new DecodeError(`unknown kind of send ${told}`);
  return told as SendKind;
};

/**
 * A send other than a transfer whose outcome is not known yet (sent to the session's cluster): its
 * kind, what the same kind is held for (a mint, a token account; empty for every one of the kind),
 * and what it does as the back end recorded it (the members depend on the kind).
 */
export interface PendingSend {
  signature: string;
  kind: SendKind;
  subject: string;
  details: Record<string, unknown>;
}

/** What asking the chain about one pending send found. */
export type SendSettlement = "landed" | "dropped" | "pending";

const SEND_SETTLEMENTS: readonly SendSettlement[] = ["landed", "dropped", "pending"];

const sendSettlement = (value: unknown): SendSettlement => {
  const told = text(value);
  if (!(SEND_SETTLEMENTS as readonly string[]).includes(told)) throw new DecodeError(`unknown settlement ${told}`);
  return told as SendSettlement;
};

/** What a settlement of the sends whose outcome was unknown did with them. */
export interface SettledSends {
  /** Finalized on chain. */
  landed: number;
  /** Failed on chain, or expired without landing. */
  dropped: number;
  /** Still without an answer. */
  pending: number;
}

const details = (value: unknown): Record<string, unknown> => {
  if (!isRecord(value)) throw new DecodeError("expected an object");
  return value;
};

export interface ReportCommands {
  list_transactions: { args: { limit: number; offset: number }; answer: TransactionRecord[] };
  settle_pending_transfers: { args: NoArgs; answer: SettledTransfers };
  pending_transfers_from: { args: { publicKey: string }; answer: PendingTransfer[] };
  settle_pending_transfer: { args: { signature: string }; answer: PendingSettlement };
  settle_pending_sends: { args: NoArgs; answer: SettledSends };
  pending_sends_of_wallet: { args: { walletId: string }; answer: PendingSend[] };
  settle_pending_send: { args: { signature: string }; answer: SendSettlement };
  save_topology_config: { args: { topology: unknown }; answer: null };
  load_topology_config: { args: NoArgs; answer: unknown };
}

const transactionRecord = record<TransactionRecord>({
  tx_id: text,
  watched_address: text,
  mint: textOrNull,
  symbol: textOrNull,
  network: textOrNull,
  direction: textOrNull,
  status: textOrNull,
  amount: numberOrNull,
  network_fee: numberOrNull,
  provider_fee: numberOrNull,
  native_fee_symbol: textOrNull,
  token_decimals: numberOrNull,
  from_address: textOrNull,
  to_address: textOrNull,
  timestamp: numberOrNull,
  created_at: numberOrNull,
  slot: numberOrNull,
  confirmations: numberOrNull,
  block_height: numberOrNull,
  internal: bool,
  raw_data: textOrNull,
  note: textOrNull,
  cluster: textOrNull,
});

export const reportAnswers: AnswerDecoders<ReportCommands> = {
  list_transactions: list(transactionRecord),
  settle_pending_transfers: record<SettledTransfers>({ logged: integer, dropped: integer, pending: integer }),
  pending_transfers_from: list(
    record<PendingTransfer>({ signature: text, to: text, mint: text, symbol: text, amount: integer, token_decimals: integer }),
  ),
  settle_pending_transfer: pendingSettlement,
  settle_pending_sends: record<SettledSends>({ landed: integer, dropped: integer, pending: integer }),
  pending_sends_of_wallet: list(record<PendingSend>({ signature: text, kind: sendKind, subject: text, details })),
  settle_pending_send: sendSettlement,
  save_topology_config: nothing,
  load_topology_config: anything,
};
