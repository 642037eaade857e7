#pragma once
// The SOL transfer: the sender's keys from the wallet vault, the amount less the provider fee to
// the recipient and the fee to the fee receiver, in one transaction sent through
// solana::sign_and_send and awaited until finalized, then its log row.
//
// Runs on a command task. Emits the stages "starting", "loading_vault", "fetching_blockhash",
// "building_transaction", "sending_transaction", "logging" and "done" through `app` (never
// "error": a failure answers its text after the last stage sent). Failures are the texts the
// page receives; none echoes the secret key.

#include <optional>
#include <string>
#include <string_view>

#include "command/invoke.h"
#include "core/result.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::sol {

// The SOL transfer's own beginning of a failed send, where every other sender says "send: ";
// the page reads both to find an unknown outcome's signature (app/error_prefixes.h).
inline constexpr std::string_view SEND_AND_CONFIRM_PREFIX = "send_and_confirm_transaction: ";

inline constexpr std::string_view SOL_TRANSFER_EVENT = "sol-transfer-progress";

// The flow of `transfer_sol_to_sol`; answers the signature. The transfer is kept as pending
// while its transaction is awaited (transaction/transfer_log.h), so that one whose outcome is
// unknown ("send_and_confirm_transaction: outcome unknown for signature ...", solana::SendError)
// reaches the log once the chain finalizes it; the log row of a confirmed one never undoes it.
[[nodiscard]] Result<std::string> transfer_sol(const command::AppHandle& app, const solana::RpcClient& client,
                                               const std::string& sender_wallet_id,
                                               const std::string& recipient, double amount_sol,
                                               std::optional<std::string> note);

}  // namespace pelmor::sol
