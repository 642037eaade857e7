#include "domains/mint/api.h"

#include <memory>
#include <optional>
#include <type_traits>

#include "core/clock.h"
#include "core/text.h"
#include "core/warning.h"
#include "domains/account/manager.h"
#include "domains/mint/manager.h"
#include "domains/mint/net.h"
#include "domains/token/mint_supply.h"
#include "platform/runtime/runtime.h"
#include "session/global_session.h"

namespace pelmor::mint {
namespace {

using command::CommandCall;
using command::CommandResult;
using command::OrderedJson;

constexpr std::string_view CREATE_EVENT = "mint-create-progress";
constexpr std::string_view MORE_EVENT = "mint-more-progress";

// Runs `work` with the session's connection; a failure of either becomes the command's text.
template <typename Work>
CommandResult with_connection(Work&& work) {
    auto connection = session::session_connection();
    if (!connection)
        return command::command_error(WalletError(connection.error()));
    auto answer = work(**connection);
    if (!answer)
        return command::command_error(answer.error());
    return OrderedJson(std::move(answer).value());
}

// Hands `input` over to `operation` on the pool for blocking work and awaits it. A task that
// could not complete answers the runtime's text without a stage; the operation's own failure
// comes after the "error" stage of `event` (when the command has one). The shared pointer only
// makes the closure copyable: the operation takes the input over and drops it, secret included,
// when it ends.
template <typename Input, typename Operation>
auto run_chain_work(const CommandCall& call, std::optional<std::string_view> event, Input input, Operation operation)
    -> Result<typename std::invoke_result_t<Operation, Input>::ValueType> {
    auto shared = std::make_shared<Input>(std::move(input));
    auto outcome =
        runtime::Runtime::shared().run_blocking([shared, operation]() { return operation(std::move(*shared)); });
    if (!outcome)
        return fail(Error(outcome.error().display()));
    if (!outcome.value()) {
        if (event)
            call.app.emit(*event, "error");
        return fail(Error(outcome.value().error().display()));
    }
    return std::move(outcome.value()).value();
}

}  // namespace

CommandResult mints_load_with_supply_command(const CommandCall&) {
    // The supply requests block this task's thread on the network; let the runtime know.
    runtime::BlockingScope blocking;
    auto mints = token::list_mints_with_supply();
    if (!mints)
        return command::command_error(mints.error());
    return to_json(mints.value());
}

CommandResult mint_create_command(const CommandCall& call) {
    return with_connection([&](sqlite::Connection& connection) {
        return create_mint_entry(connection, call.args.text("symbol"), call.args.text("address"),
                                 call.args.u8("decimals"));
    });
}

CommandResult mint_update_command(const CommandCall& call) {
    return with_connection([&](sqlite::Connection& connection) -> Result<std::nullptr_t, WalletError> {
        TRY(update_mint_entry(connection, call.args.text("id"), call.args.text("symbol"), call.args.text("address"),
                              call.args.u8("decimals")));
        return nullptr;
    });
}

CommandResult mint_delete_command(const CommandCall& call) {
    return with_connection([&](sqlite::Connection& connection) -> Result<std::nullptr_t, WalletError> {
        TRY(delete_mint_entry(connection, call.args.text("id")));
        return nullptr;
    });
}

CommandResult mint_export_json_command(const CommandCall&) {
    return with_connection(
        [](sqlite::Connection& connection) { return export_mints_json(connection, unix_seconds_now()); });
}

CommandResult mint_import_json_command(const CommandCall& call) {
    auto payload = read_mints_import_json(call.args.json("payload"));
    if (!payload)
        return command::command_error(payload.error());
    return with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json(TRY(import_mints(connection, payload.value())));
    });
}

CommandResult mint_create_onchain_command(const CommandCall& call) {
    auto input = TRY(read_create_mint_input(call.args.json("input")));
    const uint8_t decimals = input.decimals;
    call.app.emit(CREATE_EVENT, "starting");
    const CreatedMint created = TRY(run_chain_work(call, CREATE_EVENT, std::move(input), create_mint_with_supply));
    if (created.result.recipient_ata) {
        call.app.emit(CREATE_EVENT, "db_upsert");
        // Recording the account follows the mint's creation and never undoes it.
        auto recorded = account::upsert_account_for_owner_pubkey(
            created.recipient, account::AccountUpsert{*created.result.recipient_ata, created.result.mint,
                                                      created.result.program, 0, decimals, false,
                                                      account::ORIGIN_INTERNAL});
        if (!recorded)
            warn("upsert_account_for_owner_pubkey after mint create failed: " + recorded.error().display());
    }
    call.app.emit(CREATE_EVENT, "done");
    return to_json(created.result);
}

CommandResult mint_mint_to_existing_command(const CommandCall& call) {
    auto input = TRY(read_mint_to_existing_input(call.args.json("input")));
    call.app.emit(MORE_EVENT, "starting");
    const MintToExistingResult minted = TRY(run_chain_work(call, MORE_EVENT, std::move(input), mint_to_existing));
    call.app.emit(MORE_EVENT, "done");
    return to_json(minted);
}

CommandResult mint_set_mint_authority_command(const CommandCall& call) {
    auto input = TRY(read_set_mint_authority_input(call.args.json("input")));
    TRY(run_chain_work(call, std::nullopt, std::move(input), [](SetMintAuthorityInput taken) -> Result<Unit> {
        TRY(set_mint_authority(std::move(taken)));
        return Unit{};
    }));
    return command::answer_null();
}

CommandResult mint_get_onchain_info_command(const CommandCall& call) {
    const std::string_view address = trim_unicode(call.args.text("mintAddress"));
    auto mint = solana::Pubkey::parse(address);
    if (!mint)
        return fail_text("invalid mint address " + shown_value(address, Quote::Backtick) + ": " + mint.error().message);
    const solana::TokenAmount supply = TRY(run_chain_work(call, std::nullopt, mint.value(), fetch_token_supply));
    return to_json(TRY(onchain_info_from_supply(mint.value(), supply)));
}

}  // namespace pelmor::mint
