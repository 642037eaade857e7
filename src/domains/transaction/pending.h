#pragma once
// Settling the pending transfers (transfer_log.h): asks the chain about each transfer whose
// transaction went out without an answer, writes the log row of each the chain reports finalized,
// and drops each that can no longer land. The other pending sends (held_sends.h) are settled the
// same way, without a log row: each is forgotten once the chain says it landed or can no longer.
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
// transfer sent meanwhile would pay twice when both land. Also a refusal when the pending transfers
// cannot be read ("no transfer is sent while it cannot be known whether an earlier one from this
// wallet may still land: the pending transfers could not be read (REASON)"). None when nothing is
// pending. It is read before the network is asked; keep_pending_transfer checks again as it keeps
// the transfer, so that two sends at once cannot both pass.
[[nodiscard]] std::optional<std::string> unsettled_transfer_refusal(std::string_view from, std::string_view cluster);

struct SettledSends {
    size_t landed = 0;   // finalized on chain: forgotten
    size_t dropped = 0;  // failed on chain, or expired without landing: forgotten
    size_t pending = 0;  // still without an answer (another cluster's, or not final yet)
};

[[nodiscard]] command::OrderedJson to_json(const SettledSends& settled);

// As settle_pending_transfers, for the pending sends other than transfers: each that landed or can
// no longer land is forgotten, no longer holding the next send of its hold.
[[nodiscard]] Result<SettledSends> settle_pending_sends(const solana::RpcClient& client);

enum class SendSettlement { Landed, Dropped, Pending };

[[nodiscard]] std::string_view settlement_text(SendSettlement settlement);

// Settles the one pending send of `signature` as settle_pending_sends does. A signature no longer
// pending was settled before (by its own confirmation or failure, or a settlement): Landed when the
// chain reports it succeeded, else Dropped. A send of another cluster than `client`'s stays Pending.
[[nodiscard]] Result<SendSettlement> settle_pending_send(const solana::RpcClient& client, std::string_view signature);

// The pending sends signed by `signer` to `cluster`, oldest first (no network).
[[nodiscard]] Result<std::vector<PendingSend>> pending_sends_of(std::string_view signer, std::string_view cluster);

}  // namespace pelmor::transaction
