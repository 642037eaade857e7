import {
  invoke,
  type PendingSend,
  type PendingSettlement,
  type PendingTransfer,
  type SendSettlement,
  type SettledSends,
  type SettledTransfers,
  type TransactionRecord,
} from "../shell/commands";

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

/** The transfers from `publicKey` whose outcome is not known yet, on the session's cluster. */
export function pendingTransfersFrom(publicKey: string): Promise<PendingTransfer[]> {
  return invoke("pending_transfers_from", { publicKey });
}

/**
 * Asks the chain about one pending transfer: "logged" once finalized (its row is in the log now),
 * "dropped" once it failed or can no longer land, "pending" while neither is known.
 */
export function settlePendingTransfer(signature: string): Promise<PendingSettlement> {
  return invoke("settle_pending_transfer", { signature });
}

/**
 * Asks the chain about the sends other than transfers (mints, accounts, authorities) whose outcome
 * was unknown: those that landed or can no longer land are settled, the others stay held.
 */
export function settlePendingSends(): Promise<SettledSends> {
  return invoke("settle_pending_sends");
}

/** The sends other than transfers signed by the wallet whose outcome is not known yet, on the session's cluster. */
export function pendingSendsOfWallet(walletId: string): Promise<PendingSend[]> {
  return invoke("pending_sends_of_wallet", { walletId });
}

/**
 * Asks the chain about one pending send: "landed" once finalized, "dropped" once it failed or can
 * no longer land, "pending" while neither is known.
 */
export function settlePendingSend(signature: string): Promise<SendSettlement> {
  return invoke("settle_pending_send", { signature });
}
