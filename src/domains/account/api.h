#pragma once
// The token-account commands as the command table calls them.
//
// `get_accounts` (walletId, filter): the wallet's token accounts as a JSON array.

#include "app/command.h"

namespace pelmor::account {

[[nodiscard]] app::CommandResult get_accounts_cmd(const app::CommandCall& call);

}  // namespace pelmor::account
