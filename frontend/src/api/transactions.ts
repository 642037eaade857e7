import { invoke, type TransactionRecord } from "../shell/commands";

/** The newest `limit` rows of the transaction log, by time. */
export function listTransactions(limit = 200, offset = 0): Promise<TransactionRecord[]> {
  return invoke("list_transactions", { limit, offset });
}
