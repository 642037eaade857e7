#include "domains/pool/api.h"

#include "domains/pool/manager.h"
#include "domains/pool/records_reader.h"
#include "domains/wallet/signing.h"
#include "platform/runtime/runtime.h"

namespace pelmor::pool {
namespace {

constexpr std::string_view PREPARE_EVENT = "pool-prepare-progress";
constexpr std::string_view EXECUTE_EVENT = "pool-execute-progress";

// The wallet's public key; the failure is the session's or the wallet's own text.
Result<std::string, WalletError> owner_public_key(std::string_view wallet_id) {
    const wallet::WalletVault vault = TRY(wallet::load_signing_vault(wallet_id));
    return vault.public_key;
}

}  // namespace

command::CommandResult pool_prepare_command(const command::CommandCall& call) {
    auto decoded = read_prepare_input(call.args.json("input"));
    if (!decoded)  // the command table's check has read it already; kept for a direct call
        return fail_text(command::argument_error(call.name, "input", decoded.error().display()));
    PoolPrepareFrontendInput input = std::move(decoded).value();
    call.app.emit(PREPARE_EVENT, "starting");
    auto owner = owner_public_key(input.wallet_id);
    if (!owner)
        return command::command_error(owner.error());
    call.app.emit(PREPARE_EVENT, "planning");
    auto plan = runtime::Runtime::shared().run_blocking(
        [input = std::move(input), owner = std::move(owner).value()] { return build_pool_plan(input, owner); });
    if (!plan)
        return command::command_error(plan.error());
    call.app.emit(PREPARE_EVENT, "done");
    return to_json(plan.value());
}

command::CommandResult pool_execute_command(const command::CommandCall& call) {
    auto decoded = read_execute_input(call.args.json("input"));
    if (!decoded)
        return fail_text(command::argument_error(call.name, "input", decoded.error().display()));
    PoolExecuteFrontendInput input = std::move(decoded).value();
    call.app.emit(EXECUTE_EVENT, "starting");
    if (!is_plan_owner_wallet(input.wallet_id, input.plan)) {
        call.app.emit(EXECUTE_EVENT, "error");
        return fail_text("walletId mismatch: execute wallet does not match plan owner wallet");
    }
    // The executor's requests block this task's thread; let the runtime know.
    runtime::BlockingScope blocking;
    auto result = execute_pool_plan(call.app, input.wallet_id, std::move(input.plan));
    if (!result) {
        call.app.emit(EXECUTE_EVENT, "error");
        return command::command_error(result.error());
    }
    call.app.emit(EXECUTE_EVENT, "done");
    return to_json(result.value());
}

}  // namespace pelmor::pool
