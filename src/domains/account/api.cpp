#include "domains/account/api.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "core/clock.h"
#include "core/warning.h"
#include "domains/account/inputs.h"
#include "domains/account/manager.h"
#include "domains/account/net.h"
#include "domains/account/sync.h"
#include "domains/transaction/transfer_log.h"
#include "domains/wallet/signing.h"
#include "platform/runtime/runtime.h"

namespace pelmor::account {
namespace {

constexpr std::string_view CREATE_EVENT = "account-create-progress";
constexpr std::string_view FREEZE_EVENT = "account-freeze-progress";
constexpr std::string_view TRANSFER_EVENT = "account-transfer-progress";

// Runs `work` on the pool for blocking work; the outcome is the work's value, the error stage
// and text of its failure, or the runtime's text when the work could not complete.
template <typename Work>
command::CommandResult run_chain_work(const command::CommandCall& call, std::string_view event, Work work) {
    auto outcome = runtime::Runtime::shared().run_blocking(std::move(work));
    if (!outcome)
        return command::command_error(outcome.error());
    if (!outcome.value()) {
        call.app.emit(event, "error");
        return command::command_error(outcome.value().error());
    }
    call.app.emit(event, "done");
    return std::move(outcome.value()).value();
}

command::CommandResult set_frozen_command(const command::CommandCall& call, FreezeAction action) {
    const std::string& wallet_id = call.args.text("walletId");
    call.app.emit(FREEZE_EVENT, "starting");
    auto vault = wallet::load_signing_vault(wallet_id);
    if (!vault)
        return command::command_error(vault.error());
    auto secret = std::make_shared<crypto::SecretString>(std::move(vault.value().secret_key));
    return run_chain_work(call, FREEZE_EVENT,
                          [secret, token_account = call.args.text("tokenAccount"), mint = call.args.text("mint"),
                           action]() -> Result<command::OrderedJson, AccountError> {
                              auto signature = TRY(set_token_account_frozen(
                                  FreezeRequest{secret->view(), token_account, mint, action}));
                              return command::OrderedJson(signature);
                          });
}

// The log's amount: the scaled amount rounded half away from zero, saturated to int64_t.
int64_t log_amount(double scaled) {
    const double rounded = std::round(scaled);
    if (rounded >= 9223372036854775807.0)
        return INT64_MAX;
    return static_cast<int64_t>(rounded);
}

}  // namespace

command::CommandResult get_accounts_command(const command::CommandCall& call) {
    const RowWindow window{call.args.optional_u32("offset").value_or(0), call.args.optional_u32("limit")};
    auto rows = get_accounts(call.args.text("walletId"), call.args.optional_text("filter"), window);
    if (!rows)
        return command::command_error(rows.error());
    return to_json(rows.value());
}

command::CommandResult get_accounts_of_every_wallet_command(const command::CommandCall&) {
    auto wallets = get_accounts_of_every_wallet();
    if (!wallets)
        return command::command_error(wallets.error());
    return to_json(wallets.value());
}

command::CommandResult get_account_counts_command(const command::CommandCall& call) {
    auto counts = get_account_counts(call.args.text("walletId"));
    if (!counts)
        return command::command_error(counts.error());
    return to_json(counts.value());
}

command::CommandResult sync_all_accounts_command(const command::CommandCall&) {
    // The synchronization blocks this task's thread on the network; let the runtime know.
    runtime::BlockingScope blocking;
    auto summary = sync_all_accounts(std::cerr);
    if (!summary)
        return command::command_error(summary.error());
    // The rows of the wallets that were read are written; the page still has to learn that the
    // others were not, or it would call the synchronization a success.
    if (summary->failed > 0)
        return fail_text(unsynchronized_wallets_text(summary->failed, summary->wallets, summary->first_failure));
    return command::answer_null();
}

command::CommandResult create_account_command(const command::CommandCall& call) {
    auto input = read_create_ata_input(call.args.json("input"));
    if (!input)
        return command::command_error(input.error());
    call.app.emit(CREATE_EVENT, "starting");
    auto vault = wallet::load_signing_vault(input->wallet_id);
    if (!vault)
        return command::command_error(vault.error());
    auto secret = std::make_shared<crypto::SecretString>(std::move(vault.value().secret_key));
    return run_chain_work(call, CREATE_EVENT,
                          [secret, owner = vault.value().public_key, mint = input->mint,
                           program = input->program]() -> Result<command::OrderedJson, AccountError> {
                              auto created = TRY(create_ata_for_owner(CreateAtaRequest{secret->view(), owner, mint, program}));
                              return to_json(created);
                          });
}

command::CommandResult freeze_account_command(const command::CommandCall& call) { return set_frozen_command(call, FreezeAction::Freeze); }

command::CommandResult thaw_account_command(const command::CommandCall& call) { return set_frozen_command(call, FreezeAction::Thaw); }

command::CommandResult account_transfer_tokens_command(const command::CommandCall& call) {
    auto decoded = read_token_transfer_input(call.args.json("input"));
    if (!decoded)
        return command::command_error(decoded.error());
    const TokenTransferInput input = std::move(decoded).value();
    call.app.emit(TRANSFER_EVENT, "starting");
    std::string sender;
    {
        auto vault = wallet::load_signing_vault(input.sender_wallet_id);
        if (!vault)
            return command::command_error(vault.error());
        sender = vault.value().public_key;
    }
    const int64_t timestamp = unix_seconds_now();

    if (!std::isfinite(input.amount_ui) || !(input.amount_ui > 0)) {
        call.app.emit(TRANSFER_EVENT, "error");
        return fail_text("amount_ui must be > 0");
    }
    const double scaled = input.amount_ui * std::pow(10.0, static_cast<double>(input.decimals));
    if (!std::isfinite(scaled) || !(scaled > 0)) {
        call.app.emit(TRANSFER_EVENT, "error");
        return fail_text("amount_ui invalid for decimals");
    }
    const int64_t amount = log_amount(scaled);

    auto outcome = runtime::Runtime::shared().run_blocking(
        [input]() -> Result<TokenTransferReceipt, AccountError> { return execute_token_transfer(input, std::cerr); });
    if (!outcome)
        return command::command_error(outcome.error());
    if (!outcome.value()) {
        call.app.emit(TRANSFER_EVENT, "error");
        return command::command_error(outcome.value().error());
    }
    const TokenTransferReceipt receipt = outcome.value().value();
    const std::string& signature = receipt.signature;

    call.app.emit(TRANSFER_EVENT, "logging");
    transaction::OutgoingTransfer logged;
    logged.signature = signature;
    logged.from = sender;
    logged.to = input.recipient_pubkey;
    logged.mint = input.mint;
    logged.symbol = input.symbol;
    logged.amount = amount;
    logged.token_decimals = input.decimals;
    logged.cluster = receipt.cluster;
    logged.timestamp = timestamp;
    transaction::log_outgoing_transfer("account_transfer_tokens", logged);
    call.app.emit(TRANSFER_EVENT, "done");
    command::OrderedJson answer = command::OrderedJson::object();
    answer["signature"] = signature;
    return answer;
}

}  // namespace pelmor::account
