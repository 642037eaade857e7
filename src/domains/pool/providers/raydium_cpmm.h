#pragma once
// The executor of plans for the constant-product pool program: the plan's steps become one
// transaction (missing associated token accounts, wrapped SOL, the pool's creation with its
// first deposit, the closing of the wrapped-SOL account), signed by the executing wallet, sent
// and confirmed. It reports its stages on "pool-progress" ({stage, message}).
//
// Blocking: it runs on the calling thread with one RPC client of the session. It keeps no state
// and writes no database row.

#include <optional>
#include <span>
#include <string>

#include "command/invoke.h"
#include "core/errors.h"
#include "core/result.h"
#include "domains/pool/errors.h"
#include "domains/pool/records.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/send.h"

namespace pelmor::pool {

// Emits "pool-progress" with {stage, message}; an undeliverable event is dropped.
void emit_pool_progress(const command::AppHandle& app, std::string_view stage, std::string_view message);

// Runs the plan with `signer` as fee payer, creator and only signer; the key pair is consumed
// and wiped. Refused before any request: another provider, an `init_pool` step, or an owner (the
// intent's or any step's) that is not the signer. Every failure is Internal with the executor's
// text; nothing is sent after a failure.
// `hooks` are told around the send (platform/solana/send.h).
[[nodiscard]] Result<PoolExecuteResult, PoolError> execute_raydium_cpmm(const command::AppHandle& app,
                                                                        const solana::RpcClient& client,
                                                                        solana::Keypair signer, PoolPlan plan,
                                                                        const solana::SendHooks& hooks = {});

// Sends the instructions as one transaction (none: nothing is sent) and answers the result:
// "blockhash: ", "sign tx: " or "send: " and the client's text on failure.
[[nodiscard]] Result<PoolExecuteResult, PoolError> send_pool_transaction(
    const command::AppHandle& app, const solana::RpcClient& client, const solana::Keypair& signer,
    std::span<const solana::Instruction> instructions, const std::string& plan_id,
    std::optional<std::string> pool_address, std::optional<std::string> lp_mint, const solana::SendHooks& hooks = {});

}  // namespace pelmor::pool
