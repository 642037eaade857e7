#pragma once
// The flows of the pool commands: their progress stages, the owner's key and the plan's work.
// The commands decode their arguments, call one of these and write the answer.

#include "command/invoke.h"
#include "core/result.h"
#include "domains/pool/records.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::pool {

// `pool_prepare` on "pool-prepare-progress": starting, planning (once the owner's key is read;
// its failure sends no further stage), done.
[[nodiscard]] Result<PoolPlan> prepare_pool(const command::AppHandle& app, PoolPrepareFrontendInput input);

// `pool_execute` on "pool-execute-progress": starting, then done or error for everything after
// starting (a plan of another wallet included).
[[nodiscard]] Result<PoolExecuteResult> execute_pool(const command::AppHandle& app, const solana::RpcClient& client,
                                                     PoolExecuteFrontendInput input);

}  // namespace pelmor::pool
