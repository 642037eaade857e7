#pragma once
// The rules of the pool domain: planning a pool creation from the caller's input, and handing a
// plan to its provider's executor with the signing wallet's key pair.
//
// Planning is offline and cannot fail: it reads the clock and nothing else, and leaves every
// address that depends on the chain to the executor. Execution blocks on the network (run it
// where blocking is allowed) and keeps nothing afterwards. Any thread may call these.

#include <cstdint>
#include <string_view>

#include "command/invoke.h"
#include "core/errors.h"
#include "core/result.h"
#include "domains/pool/errors.h"
#include "domains/pool/records.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/send.h"

namespace pelmor::pool {

// Whether the token stands for native SOL: the wrapped-SOL mint or the text "SOL" as its mint,
// or a symbol "sol" / "wsol" in any ASCII letter case.
[[nodiscard]] bool is_native_sol(const PoolToken& token);

// The plan for `input` with the wallet's public key as owner; its id carries the clock's seconds.
[[nodiscard]] PoolPlan build_pool_plan(const PoolPrepareFrontendInput& input, std::string_view owner_pubkey);
// The same with the seconds given (0 for a clock before 1970).
[[nodiscard]] PoolPlan build_pool_plan(const PoolPrepareFrontendInput& input, std::string_view owner_pubkey,
                                       int64_t unix_seconds);

// Whether the executing wallet id names the plan's owner: both trimmed of white space, then
// compared byte for byte.
[[nodiscard]] bool is_plan_owner_wallet(std::string_view wallet_id, const PoolPlan& plan);

// Loads the wallet's key pair (the id used as given) from the session's database and runs the
// executor of the plan's provider. Every failure is Internal: the session's or the wallet's text,
// a stored key that is no Solana key pair, "pool provider NAME not implemented yet", or the
// executor's text. The key pair is wiped on every path. `hooks` are told around the send.
[[nodiscard]] Result<PoolExecuteResult, PoolError> execute_pool_plan(const command::AppHandle& app,
                                                                     const solana::RpcClient& client,
                                                                     std::string_view wallet_id, PoolPlan plan,
                                                                     const solana::SendHooks& hooks = {});

}  // namespace pelmor::pool
