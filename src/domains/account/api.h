#pragma once
// The token-account commands as the command table calls them.
//
// `get_accounts` (walletId, filter): the wallet's token accounts as a JSON array.
// `sync_all_accounts`: re-reads every wallet's token accounts from the network; answers null. A
//     failing wallet is one "warning: " line on standard error and the next one goes on.

#include "app/command.h"

namespace pelmor::account {

[[nodiscard]] app::CommandResult get_accounts_cmd(const app::CommandCall& call);
[[nodiscard]] app::CommandResult sync_all_accounts_cmd(const app::CommandCall& call);

}  // namespace pelmor::account
