#pragma once
// The SOL domain's commands as the command table calls them:
//   `transfer_sol_to_sol` (senderWalletId, recipientPubkey, amountSol, note) answers
//     {"signature"} and reports "sol-transfer-progress" stages (never an "error" stage);
//   `get_sol_balance_cmd` (pubkey) answers SOL;
//   `rpc_status_cmd` answers an RpcStatus for every probe, failed ones included.

#include "command/command.h"

namespace pelmor::sol {

[[nodiscard]] command::CommandResult transfer_sol_to_sol_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult get_sol_balance_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult rpc_status_command(const command::CommandCall& call);

}  // namespace pelmor::sol
