#pragma once
// Settling the pending transfers (transfer_log.h): asks the chain about each transfer whose
// transaction went out without an answer, writes the log row of each the chain reports finalized,
// and drops each that can no longer land.
//
// Blocks on the network and the database: run it on the runtime's pool for blocking work. Only
// transfers sent to the cluster of `client`'s endpoint are asked about; a node of another cluster
// knows nothing of them.

#include <cstddef>

#include "command/command.h"
#include "core/result.h"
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

}  // namespace pelmor::transaction
