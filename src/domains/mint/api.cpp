/*
 * Carries out the mint commands: a body reads what arguments it has, calls the mint or token
 * domain and turns the outcome into a command result. Work on the stored list runs inside
 * `session::with_connection`, while the on-chain commands take the session's RPC client. TRY
 * leaves at the first error, so later steps run only after earlier ones succeeded. Nothing is kept
 * here between calls.
 */
#include "domains/mint/api.h"

#include "core/clock.h"
#include "domains/mint/flows.h"
#include "domains/mint/manager.h"
#include "domains/token/db.h"
#include "domains/token/mint_supply.h"
#include "domains/wallet/errors.h"
#include "session/command_steps.h"
#include "session/rpc_client.h"

namespace pelmor::mint {
namespace {

using command::CommandResult;
using command::OrderedJson;

}  // namespace

CommandResult mints_load_with_supply_command(const command::Call<MINTS_WINDOW_ARGS>& call) {
    // A missing offset becomes 0, but a missing limit stays empty instead of getting a default:
    // with offset 50 alone the window is {50, none}.
    const RowWindow window{call.args.optional_u32("offset").value_or(0), call.args.optional_u32("limit")};
    // The return type is spelled out because the lambda returns both JSON and, through TRY, an
    // error. TRY leaves the lambda, not the command.
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json(TRY(token::list_mints_with_supply(connection, session::session_rpc_client(), window)));
    });
}

CommandResult mints_load_command(const command::Call<MINTS_WINDOW_ARGS>& call) {
    const RowWindow window{call.args.optional_u32("offset").value_or(0), call.args.optional_u32("limit")};
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json(TRY(token::db::list_mints(connection, window)));
    });
}

CommandResult mint_create_command(const command::Call<MINT_CREATE_ARGS>& call) {
    return session::with_connection([&](sqlite::Connection& connection) {
        return create_mint_entry(connection, call.args.text("symbol"), call.args.text("address"),
                                 call.args.u8("decimals"));
    });
}

CommandResult mint_update_command(const command::Call<MINT_UPDATE_ARGS>& call) {
    // A successful update has nothing to report, so the lambda answers null.
    return session::with_connection([&](sqlite::Connection& connection) -> Result<std::nullptr_t, WalletError> {
        TRY(update_mint_entry(connection, call.args.text("id"), call.args.text("symbol"), call.args.text("address"),
                              call.args.u8("decimals")));
        return nullptr;
    });
}

CommandResult mint_delete_command(const command::Call<MINT_DELETE_ARGS>& call) {
    return session::with_connection([&](sqlite::Connection& connection) -> Result<std::nullptr_t, WalletError> {
        TRY(delete_mint_entry(connection, call.args.text("id")));
        return nullptr;
    });
}

CommandResult mint_export_json_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection(
        [](sqlite::Connection& connection) { return export_mints_json(connection, unix_seconds_now()); });
}

CommandResult mint_import_json_command(const command::Call<MINT_IMPORT_ARGS>& call) {
    // The payload is read before a connection is asked for, so a malformed one fails without
    // touching the database.
    const MintsImportJson payload = TRY(read_mints_import_json(call.args.json("payload")));
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json(TRY(import_mints(connection, payload)));
    });
}

CommandResult mint_create_onchain_command(const command::Call<CREATE_ONCHAIN_ARGS>& call) {
    CreateMintInput input = TRY(read_create_mint_input(call.args.json("input")));
    // `session_connection` is passed as a function, not called here, so the flow itself asks for
    // the connection.
    return to_json(TRY(
        create_mint_onchain(call.app, session::session_rpc_client(), session::session_connection, std::move(input))));
}

CommandResult mint_mint_to_existing_command(const command::Call<MINT_MORE_ARGS>& call) {
    MintToExistingInput input = TRY(read_mint_to_existing_input(call.args.json("input")));
    if (const std::optional<uint16_t> decimals = call.args.optional_u16("decimals")) {
        // Reading the argument as 16 bits lets 256 to 65535 reach this check and get its own error
        // text. Without it the cast below would turn 300 into 44. When the argument is absent,
        // `input.decimals` stays as the reader left it.
        if (*decimals > UINT8_MAX)
            return fail_text("decimals: " + std::to_string(*decimals) + " is more than a mint can have (255)");
        input.decimals = static_cast<uint8_t>(*decimals);
    }
    return to_json(TRY(mint_more_onchain(call.app, session::session_rpc_client(), std::move(input))));
}

CommandResult mint_set_mint_authority_command(const command::Call<SET_AUTHORITY_ARGS>& call) {
    SetMintAuthorityInput input = TRY(read_set_mint_authority_input(call.args.json("input")));
    // Only success or failure matters here: an error returns through TRY, and success is answered
    // with null.
    TRY(change_authority_onchain(session::session_rpc_client(), std::move(input)));
    return command::answer_null();
}

CommandResult mint_get_onchain_info_command(const command::Call<ONCHAIN_INFO_ARGS>& call) {
    return to_json(TRY(onchain_info(session::session_rpc_client(), call.args.text("mintAddress"))));
}

}  // namespace pelmor::mint
