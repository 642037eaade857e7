#pragma once
// The log row of a transfer this program sent: the one owner of what an outgoing transfer's row
// holds ("solana", "out", "success", fees counted in SOL). The token transfer and the SOL transfer
// (and later senders) describe their transfer and hand it here.
//
// The log holds only transfers the chain finalized. A transfer whose transaction is about to go
// out is kept among the pending transfers first, so that one whose wait ends without an answer
// (a lost connection, a logout, a node that stops) is not lost: `settle_pending_transfers`
// (pending.h) writes its row once the chain reports it finalized, or drops it once it can no
// longer land. A sender keeps the transfer before the send, logs it after the confirmation
// (which forgets the pending entry) and forgets it when the transaction is known not to succeed.
//
// Each of these follows or precedes the transfer's main effect, so none fails the caller: a
// failure is one "warning: " line on standard error. Any thread may call them; they block on the
// database.

#include <cstdint>
#include <string_view>

#include "domains/transaction/records.h"

namespace pelmor::transaction {

// The log row of the transfer.
[[nodiscard]] TransactionLogEntry log_entry_of(const OutgoingTransfer& transfer);

// Upserts the transfer's row, then forgets its pending entry. `command` names the sender in the
// warning lines: "COMMAND DB log skipped: TransactionManager::new() failed" when no database is
// unsealed, "COMMAND DB log failed: REASON" when the write fails (the pending entry then stays, so
// the next settlement writes the row).
void log_outgoing_transfer(std::string_view command, const OutgoingTransfer& transfer);

// Keeps the transfer, whose signature is set, as pending until `last_valid_block_height` has
// passed. Warns "COMMAND pending transfer not kept: REASON".
void keep_pending_transfer(std::string_view command, const OutgoingTransfer& transfer,
                           uint64_t last_valid_block_height);

// Forgets the pending transfer of `signature`. Warns "COMMAND pending transfer not forgotten:
// REASON".
void forget_pending_transfer(std::string_view command, std::string_view signature);

}  // namespace pelmor::transaction
