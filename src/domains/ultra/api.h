#pragma once
// The swap commands as the command table calls them:
//   `ultra_get_order` (walletPubkey, inputMint, outputMint, amount, slippageBps) answers the
//     aggregator's `UltraOrderFull` with all 35 members; it needs no unsealed database;
//   `ultra_execute_order` (walletId, txBase64, requestId) signs the order's transaction with the
//     wallet's key, hands it to the aggregator and answers its `UltraExecuteResponse`.
// Failures answer the UltraError's text. Neither emits an event or writes anything.

#include "command/command.h"

namespace pelmor::ultra {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec ORDER_ARGS[] = {
    {"walletPubkey", ArgType::Text},
    {"inputMint", ArgType::Text},
    {"outputMint", ArgType::Text},
    {"amount", ArgType::U64},
    {"slippageBps", ArgType::OptionalU16},
};
inline constexpr command::ArgSpec EXECUTE_ORDER_ARGS[] = {
    {"walletId", ArgType::Text},
    {"txBase64", ArgType::Text},
    {"requestId", ArgType::Text},
};

[[nodiscard]] command::CommandResult ultra_get_order_command(const command::Call<ORDER_ARGS>& call);
[[nodiscard]] command::CommandResult ultra_execute_order_command(const command::Call<EXECUTE_ORDER_ARGS>& call);

}  // namespace pelmor::ultra
