#pragma once
// The pool domain's commands as the command table calls them:
//   `pool_prepare` (input: PoolPrepareFrontendInput) answers the PoolPlan and reports
//     "pool-prepare-progress" stages "starting", "planning", "done";
//   `pool_execute` (input: PoolExecuteFrontendInput) answers the PoolExecuteResult and reports
//     "pool-execute-progress" stages "starting", "done", "error" (the executor adds
//     "pool-progress" objects).

#include "command/command.h"

namespace pelmor::pool {

[[nodiscard]] command::CommandResult pool_prepare_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult pool_execute_command(const command::CommandCall& call);

}  // namespace pelmor::pool
