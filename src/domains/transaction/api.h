#pragma once
// The transaction log's commands as the command table calls them: `list_transactions` (limit,
// offset; 200 and 0 when absent or null), answering a JSON array of records, newest first, and
// `settle_pending_transfers` and the other commands that settle what was sent without an answer.

#include <vector>

#include "command/command.h"
#include "domains/transaction/records.h"

namespace pelmor::transaction {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec LIST_TRANSACTIONS_ARGS[] = {
    {"limit", ArgType::OptionalU32},
    {"offset", ArgType::OptionalU32},
};
inline constexpr command::ArgSpec PENDING_FROM_ARGS[] = {{"publicKey", ArgType::Text}};
inline constexpr command::ArgSpec SETTLE_ONE_ARGS[] = {{"signature", ArgType::Text}};

[[nodiscard]] command::CommandResult list_transactions_command(const command::Call<LIST_TRANSACTIONS_ARGS>& call);

// `settle_pending_transfers` (no arguments): asks the session's node about the transfers whose
// outcome was unknown (pending.h) and answers {"logged": n, "dropped": n, "pending": n}.
[[nodiscard]] command::CommandResult settle_pending_transfers_command(const command::Call<command::NO_ARGS>& call);

// `pending_transfers_from` (publicKey): the pending transfers sent from that key to the session's
// cluster, oldest first: [{"signature", "to", "mint", "symbol", "amount", "token_decimals"}].
[[nodiscard]] command::CommandResult pending_transfers_from_command(const command::Call<PENDING_FROM_ARGS>& call);

// `settle_pending_transfer` (signature): settles that one transfer against the session's node and
// answers "logged", "dropped" or "pending".
[[nodiscard]] command::CommandResult settle_pending_transfer_command(const command::Call<SETTLE_ONE_ARGS>& call);

// `settle_pending_sends` (no arguments): asks the session's node about the other sends whose outcome
// was unknown (held_sends.h) and answers {"landed": n, "dropped": n, "pending": n}.
[[nodiscard]] command::CommandResult settle_pending_sends_command(const command::Call<command::NO_ARGS>& call);

// `settle_pending_send` (signature): settles that one send against the session's node and answers
// "landed", "dropped" or "pending".
[[nodiscard]] command::CommandResult settle_pending_send_command(const command::Call<SETTLE_ONE_ARGS>& call);

// The rows of `pending_sends_of_wallet`: [{"signature", "kind", "subject", "details"}], oldest first.
[[nodiscard]] command::OrderedJson to_json(const std::vector<PendingSend>& sends);

}  // namespace pelmor::transaction
