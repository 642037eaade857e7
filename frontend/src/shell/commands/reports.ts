// The transaction log, its transfers whose outcome was unknown, and the topology view's stored
// snapshot.
import { anything, bool, DecodeError, integer, list, nothing, numberOrNull, record, text, textOrNull } from "../decode";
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

export interface ReportCommands {
  list_transactions: { args: { limit: number; offset: number }; answer: TransactionRecord[] };
  settle_pending_transfers: { args: NoArgs; answer: SettledTransfers };
  pending_transfers_from: { args: { publicKey: string }; answer: PendingTransfer[] };
  settle_pending_transfer: { args: { signature: string }; answer: PendingSettlement };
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
  save_topology_config: nothing,
  load_topology_config: anything,
};
