#pragma once
// The on-chain work of a SOL transfer: the sender's keys from the wallet vault, the amount less
// the provider fee to the recipient and the fee to the fee receiver, in one transaction, sent and
// awaited until finalized.
//
// Runs on a command task; every network wait happens inside a runtime::BlockingScope. Emits the
// stages "loading_vault", "fetching_blockhash", "building_transaction" and
// "sending_transaction" through `app`. Failures are the texts the page receives; none echoes the
// secret key.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command/invoke.h"
#include "core/result.h"
#include "domains/sol/records.h"
#include "platform/solana/async_rpc_client.h"

namespace pelmor::sol {

inline constexpr std::string_view SOL_TRANSFER_EVENT = "sol-transfer-progress";

// Emits one stage of "sol-transfer-progress"; an event that cannot be delivered is dropped.
void emit_sol_transfer_progress(const command::AppHandle& app, std::string_view stage);

// What the on-chain work tells its caller around the send; either may be empty. `sending`: the
// receipt the transfer will have and the last block height at which its transaction can land,
// right before it goes out. `failed`: the signature, once the transaction is known not to succeed
// (refused, failed on chain, expired); not after an unknown outcome.
struct SolSendHooks {
    std::function<void(const SolTransferReceipt&, uint64_t last_valid_block_height)> sending;
    std::function<void(const std::string& signature)> failed;
};

// A wait that ends without knowing whether the transaction landed answers
// "send_and_confirm_transaction: outcome unknown for signature ..." (solana::SendError).
[[nodiscard]] Result<SolTransferReceipt> transfer_sol_onchain(const command::AppHandle& app,
                                                              const solana::AsyncRpcClient& client,
                                                              const std::string& sender_wallet_id,
                                                              const std::string& recipient, double amount_sol,
                                                              const SolSendHooks& hooks = {});

// The flow of `transfer_sol_to_sol`: "starting", the on-chain work, "logging" with the log row
// of the outgoing transfer (which never undoes the transfer), "done". Answers the signature.
// The transfer is kept as pending while its transaction is awaited (transaction/transfer_log.h),
// so that one whose outcome is unknown reaches the log once the chain finalizes it.
[[nodiscard]] Result<std::string> transfer_sol(const command::AppHandle& app, const solana::AsyncRpcClient& client,
                                               const std::string& sender_wallet_id,
                                               const std::string& recipient, double amount_sol,
                                               std::optional<std::string> note);

}  // namespace pelmor::sol
