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
// Keeping it is the guard against paying twice, so a transfer that cannot be kept is not sent.
// Logging and forgetting follow the transfer's main effect, so neither fails the caller: a failure
// is one "warning: " line on standard error. Any thread may call them; they block on the database.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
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
// passed, right before it goes out. Refused, and then it must not go out: while another transfer of
// its payer to the same cluster is pending (unsettled_transfer_text of that one; the check and the
// write are one step, so of two transfers from one payer only one is kept), or when it cannot be
// kept ("the transfer was not sent: it could not be kept among the pending transfers, ...").
[[nodiscard]] Status<Error> keep_pending_transfer(const OutgoingTransfer& transfer, uint64_t last_valid_block_height);

// The refusal of a transfer while the payer's transfer of `signature` may still land.
[[nodiscard]] std::string unsettled_transfer_text(std::string_view signature);

// Forgets the pending transfer of `signature`. Warns "COMMAND pending transfer not forgotten:
// REASON".
void forget_pending_transfer(std::string_view command, std::string_view signature);

}  // namespace pelmor::transaction
