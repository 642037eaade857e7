#include "domains/account/api.h"

#include <iostream>
#include <memory>

#include "domains/account/inputs.h"
#include "domains/account/manager.h"
#include "domains/account/net.h"
#include "domains/account/sync.h"
#include "domains/wallet/db.h"
#include "platform/runtime/runtime.h"
#include "session/global_session.h"

namespace pelmor::account {
namespace {

constexpr std::string_view CREATE_EVENT = "account-create-progress";
constexpr std::string_view FREEZE_EVENT = "account-freeze-progress";

// The signing wallet's keys, or the failure the command answers (no "error" stage: the work has
// not begun).
Result<wallet::WalletVault, WalletError> load_signing_wallet(std::string_view wallet_id) {
    auto connection = TRY(session::session_connection());
    return wallet::load_wallet_vault(*connection, wallet_id);
}

// Runs `work` on the pool for blocking work; the outcome is the work's value, the error stage
// and text of its failure, or the runtime's text when the work could not complete.
template <typename Work>
app::CommandResult run_chain_work(const app::CommandCall& call, std::string_view event, Work work) {
    auto outcome = runtime::Runtime::shared().run_blocking(std::move(work));
    if (!outcome)
        return app::command_error(outcome.error());
    if (!outcome.value()) {
        call.app.emit(event, "error");
        return app::command_error(outcome.value().error());
    }
    call.app.emit(event, "done");
    return std::move(outcome.value()).value();
}

app::CommandResult set_frozen_command(const app::CommandCall& call, bool frozen) {
    const std::string& wallet_id = call.args.text("walletId");
    call.app.emit(FREEZE_EVENT, "starting");
    auto vault = load_signing_wallet(wallet_id);
    if (!vault)
        return app::command_error(vault.error());
    auto secret = std::make_shared<crypto::SecretString>(std::move(vault.value().secret_key));
    return run_chain_work(call, FREEZE_EVENT,
                          [secret, token_account = call.args.text("tokenAccount"), mint = call.args.text("mint"),
                           frozen]() -> Result<app::OrderedJson, AccountError> {
                              auto signature = TRY(set_token_account_frozen(
                                  FreezeRequest{secret->view(), token_account, mint, frozen}));
                              return app::OrderedJson(signature);
                          });
}

}  // namespace

app::CommandResult get_accounts_cmd(const app::CommandCall& call) {
    auto rows = get_accounts(call.args.text("walletId"), call.args.optional_text("filter"));
    if (!rows)
        return app::command_error(rows.error());
    return to_json(rows.value());
}

app::CommandResult sync_all_accounts_cmd(const app::CommandCall&) {
    // The synchronization blocks this task's thread on the network; let the runtime know.
    runtime::BlockingScope blocking;
    auto status = sync_all_accounts(std::cerr);
    if (!status)
        return app::command_error(status.error());
    return app::answer_null();
}

app::CommandResult create_account_cmd(const app::CommandCall& call) {
    auto input = read_create_ata_input(call.args.json("input"));
    if (!input)
        return app::command_error(input.error());
    call.app.emit(CREATE_EVENT, "starting");
    auto vault = load_signing_wallet(input->wallet_id);
    if (!vault)
        return app::command_error(vault.error());
    auto secret = std::make_shared<crypto::SecretString>(std::move(vault.value().secret_key));
    return run_chain_work(call, CREATE_EVENT,
                          [secret, owner = vault.value().public_key, mint = input->mint,
                           program = input->program]() -> Result<app::OrderedJson, AccountError> {
                              auto created = TRY(create_ata_for_owner(CreateAtaRequest{secret->view(), owner, mint, program}));
                              return to_json(created);
                          });
}

app::CommandResult freeze_account_cmd(const app::CommandCall& call) { return set_frozen_command(call, true); }

app::CommandResult thaw_account_cmd(const app::CommandCall& call) { return set_frozen_command(call, false); }

}  // namespace pelmor::account
