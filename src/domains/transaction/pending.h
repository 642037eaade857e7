#pragma once
// Settling the pending transfers (transfer_log.h): asks the chain about each transfer whose
// transaction went out without an answer, writes the log row of each the chain reports finalized,
// and drops each that can no longer land.
//
// Blocks on the network and the database. Only transfers sent to the cluster of `client`'s endpoint are asked about; a node of another cluster
// knows nothing of them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "core/result.h"
#include "domains/transaction/records.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::transaction {

struct SettledTransfers {
    size_t logged = 0;   // finalized: their rows are in the log now
    size_t dropped = 0;  // failed on chain, or expired without landing
    size_t pending = 0;  // still without an answer (another cluster's, or not final yet)
};

[[nodiscard]] command::OrderedJson to_json(const SettledTransfers& settled);

// Reads the pending transfers, then the node's block height and, in the same round, the statuses
// of their signatures (with the node's transaction history); writes through a connection taken
// only then. A finalized success is logged as the sender would have logged it and forgotten; a
// finalized failure, and one the node knows nothing of while its height is past the transfer's
// last valid block height, are forgotten. A failed read or request answers its text and changes
// nothing; a failed write of one transfer answers its text after the writes before it.
[[nodiscard]] Result<SettledTransfers> settle_pending_transfers(const solana::RpcClient& client);

// What became of one transfer: its row is in the log (finalized), it was dropped (failed on chain,
// or expired without landing), or it is still pending.
enum class Settlement { Logged, Dropped, Pending };

[[nodiscard]] std::string_view settlement_text(Settlement settlement);

// Settles the one pending transfer of `signature` as settle_pending_transfers does. A signature no
// longer pending was settled before: Logged when the log holds its row, else Dropped. A transfer
// of another cluster than `client`'s stays Pending.
[[nodiscard]] Result<Settlement> settle_pending_transfer(const solana::RpcClient& client, std::string_view signature);

// The pending transfers sent from `from` to `cluster`, oldest first (no network).
[[nodiscard]] Result<std::vector<PendingTransfer>> pending_transfers_from(std::string_view from,
                                                                         std::string_view cluster);

// A sender's refusal while a transfer of its own to the same cluster may still land: a second
// transfer sent meanwhile would pay twice when both land. None when nothing is pending (or when
// the pending transfers cannot be read: the send then goes on as before).
[[nodiscard]] std::optional<std::string> unsettled_transfer_refusal(std::string_view from, std::string_view cluster);

}  // namespace pelmor::transaction
