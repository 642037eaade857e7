#pragma once
// The SOL domain's commands as the command table calls them:
//   `transfer_sol_to_sol` (senderWalletId, recipientPubkey, amountSol, note) answers
//     {"signature"} and reports "sol-transfer-progress" stages (never an "error" stage);
//   `get_sol_balance_cmd` (pubkey) runs in place on the dispatcher thread and answers SOL;
//   `rpc_status_cmd` answers an RpcStatus for every probe, failed ones included.

#include "app/command.h"

namespace pelmor::sol {

[[nodiscard]] app::CommandResult transfer_sol_to_sol_cmd(const app::CommandCall& call);
[[nodiscard]] app::CommandResult get_sol_balance_cmd(const app::CommandCall& call);
[[nodiscard]] app::CommandResult rpc_status_cmd(const app::CommandCall& call);

}  // namespace pelmor::sol
