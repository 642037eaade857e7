#pragma once
// The SOL domain's commands as the command table calls them:
//   `transfer_sol_to_sol` (senderWalletId, recipientPubkey, amountSol, note) answers
//     {"signature"} and reports "sol-transfer-progress" stages (never an "error" stage);
//   `get_sol_balance_cmd` (pubkey) answers SOL;
//   `rpc_status_cmd` answers an RpcStatus for every probe, failed ones included.

#include "command/command.h"

namespace pelmor::sol {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec TRANSFER_SOL_ARGS[] = {
    {"senderWalletId", ArgType::Text},
    {"recipientPubkey", ArgType::Text},
    {"amountSol", ArgType::F64},
    {"note", ArgType::OptionalText},
};
inline constexpr command::ArgSpec SOL_BALANCE_ARGS[] = {{"pubkey", ArgType::Text}};

[[nodiscard]] command::CommandResult transfer_sol_to_sol_command(const command::Call<TRANSFER_SOL_ARGS>& call);
[[nodiscard]] command::CommandResult get_sol_balance_command(const command::Call<SOL_BALANCE_ARGS>& call);
[[nodiscard]] command::CommandResult rpc_status_command(const command::Call<command::NO_ARGS>& call);

}  // namespace pelmor::sol
