import { invoke, type SettledTransfers, type TransactionRecord } from "../shell/commands";

/** The newest `limit` rows of the transaction log, by time. */
export function listTransactions(limit = 200, offset = 0): Promise<TransactionRecord[]> {
  return invoke("list_transactions", { limit, offset });
}

/**
 * Asks the chain about the transfers whose outcome was unknown when they were sent: the finalized
 * ones get their rows in the log, those that can no longer land are dropped.
 */
export function settlePendingTransfers(): Promise<SettledTransfers> {
  return invoke("settle_pending_transfers");
}
