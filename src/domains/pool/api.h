#pragma once
// The pool domain's commands as the command table calls them:
//   `pool_prepare` (input: PoolPrepareFrontendInput) answers the PoolPlan and reports
//     "pool-prepare-progress" stages "starting", "planning", "done";
//   `pool_execute` (input: PoolExecuteFrontendInput) answers the PoolExecuteResult and reports
//     "pool-execute-progress" stages "starting", "done", "error" (the executor adds
//     "pool-progress" objects).

#include "command/command.h"
#include "domains/pool/records_reader.h"

namespace pelmor::pool {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec PREPARE_ARGS[] = {{"input", PREPARE_INPUT_ARGUMENT}};
inline constexpr command::ArgSpec EXECUTE_ARGS[] = {{"input", EXECUTE_INPUT_ARGUMENT}};

[[nodiscard]] command::CommandResult pool_prepare_command(const command::Call<PREPARE_ARGS>& call);
[[nodiscard]] command::CommandResult pool_execute_command(const command::Call<EXECUTE_ARGS>& call);

}  // namespace pelmor::pool
