/*
 * Runs the pool commands between decoding and answering: it reports progress, then leaves the
 * plan's content and its execution to the manager. Execution first compares the wallet with the
 * plan's owner, so a mismatch ends before the signing key is loaded.
 */
#include "domains/pool/flows.h"

#include "domains/pool/manager.h"
#include "domains/transaction/held_sends.h"
#include "domains/wallet/signing.h"
#include "platform/solana/cluster.h"
#include "session/command_steps.h"

namespace pelmor::pool {
namespace {

constexpr std::string_view PREPARE_EVENT = "pool-prepare-progress";
constexpr std::string_view EXECUTE_EVENT = "pool-execute-progress";

}  // namespace

Result<PoolPlan> prepare_pool(const command::AppHandle& app, PoolPrepareFrontendInput input) {
    app.emit(PREPARE_EVENT, "starting");
    std::string owner = TRY(wallet::load_signing_vault(input.wallet_id)).public_key;
    app.emit(PREPARE_EVENT, "planning");
    PoolPlan plan = build_pool_plan(input, owner);
    app.emit(PREPARE_EVENT, "done");
    return plan;
}

Result<PoolExecuteResult> execute_pool(const command::AppHandle& app, const solana::RpcClient& client,
                                       PoolExecuteFrontendInput input) {
    app.emit(EXECUTE_EVENT, "starting");
    // This check runs outside with_stages, so it has to send the error stage itself.
    if (!is_plan_owner_wallet(input.wallet_id, input.plan)) {
        app.emit(EXECUTE_EVENT, "error");
        return fail_text("walletId mismatch: execute wallet does not match plan owner wallet");
    }
    // Every execution by one wallet is one hold: a plan sent again while the first may land would
    // deposit twice.
    const solana::SendHooks hooks = transaction::keeping_send(
        "pool_execute", solana::cluster_from_rpc_url(client.url()),
        transaction::SendDescription{transaction::SendKind::PoolExecute, "", {{"plan_id", input.plan.plan_id}}});
    // From here with_stages reports the ending. The hooks had to be built earlier, because they
    // take the plan's id and the lambda moves the plan away.
    return session::with_stages(app, {EXECUTE_EVENT}, [&] {
        return execute_pool_plan(app, client, input.wallet_id, std::move(input.plan), hooks);
    });
}

}  // namespace pelmor::pool
