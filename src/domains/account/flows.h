#pragma once
// The flows of the token-account commands that sign: their progress stages, the sender's keys,
// the amount rules and the log row. The commands decode their arguments, call one of these and
// write the answer.
//
// Each runs on a command's task. Stages: a failure to read the wallet's keys after "starting"
// sends no "error"; a failure of the chain step does.

#include <string>

#include "command/invoke.h"
#include "core/result.h"
#include "domains/account/inputs.h"
#include "domains/account/net.h"

namespace pelmor::account {

// Each asks the node of `client` and writes its rows through a connection taken from
// `connections` once the chain work is done (net.h).

// `create_account` on "account-create-progress": starting, then done or error.
[[nodiscard]] Result<CreateAtaResult> create_account_for_wallet(const command::AppHandle& app,
                                                                const solana::RpcClient& client,
                                                                const sqlite::ConnectionSource& connections,
                                                                const CreateAtaFrontendInput& input);

// `freeze_account` and `thaw_account` on "account-freeze-progress"; answers the signature.
struct FreezeTarget {
    std::string wallet_id;
    std::string token_account;
    std::string mint;
};
[[nodiscard]] Result<std::string> set_account_frozen_for_wallet(const command::AppHandle& app,
                                                                const solana::RpcClient& client,
                                                                const sqlite::ConnectionSource& connections,
                                                                const FreezeTarget& target, FreezeAction action);

// `account_transfer_tokens` on "account-transfer-progress": starting, logging, done (or error
// after starting for an amount that no raw amount can be, or a failed transfer). The log row
// follows a confirmed transfer and never undoes it; answers the signature.
[[nodiscard]] Result<std::string> transfer_tokens(const command::AppHandle& app, const solana::RpcClient& client,
                                                  const sqlite::ConnectionSource& connections,
                                                  const TokenTransferInput& input);

}  // namespace pelmor::account
