#pragma once
// The swap commands as the command table calls them:
//   `ultra_get_order` (walletPubkey, inputMint, outputMint, amount, slippageBps) answers the
//     aggregator's `UltraOrderFull` with all 35 members; it needs no unsealed database;
//   `ultra_execute_order` (walletId, txBase64, requestId) signs the order's transaction with the
//     wallet's key, hands it to the aggregator and answers its `UltraExecuteResponse`.
// Failures answer the UltraError's text. Neither emits an event or writes anything.

#include "command/command.h"

namespace pelmor::ultra {

[[nodiscard]] command::CommandResult ultra_get_order_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult ultra_execute_order_command(const command::CommandCall& call);

}  // namespace pelmor::ultra
