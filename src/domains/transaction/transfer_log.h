#pragma once
// The log row of a transfer this program sent: the one owner of what an outgoing transfer's row
// holds ("solana", "out", "success", fees counted in SOL). The token transfer and the SOL transfer
// (and later senders) describe their transfer and hand it here.
//
// Logging follows the transfer's main effect, so it never fails the caller: a failure is one
// "warning: " line on standard error. Any thread may call it; it blocks on the database.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::transaction {

struct OutgoingTransfer {
    std::string signature;
    std::string from;  // the sender, also the row's watched address
    std::string to;
    std::string mint;
    std::string symbol;
    int64_t amount = 0;  // in base units
    int64_t token_decimals = 0;
    int64_t provider_fee = 0;
    std::optional<std::string> note;
    std::string cluster;  // of the endpoint the transfer actually went to
    int64_t timestamp = 0;
};

// Upserts the transfer's row. `command` names the sender in the warning lines:
// "COMMAND DB log skipped: TransactionManager::new() failed" when no database is unsealed,
// "COMMAND DB log failed: REASON" when the write fails.
void log_outgoing_transfer(std::string_view command, const OutgoingTransfer& transfer);

}  // namespace pelmor::transaction
