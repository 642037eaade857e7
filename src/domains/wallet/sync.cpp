#include "domains/wallet/sync.h"

#include <iostream>

#include "core/text.h"
#include "domains/wallet/db.h"
#include "platform/runtime/runtime.h"
#include "platform/solana/pubkey.h"
#include "session/global_session.h"
#include "session/rpc_client.h"
#include "core/warning.h"

namespace pelmor::wallet {

Result<uint64_t, WalletError> sol_balance_of_public_key(std::string_view public_key) {
    solana::RpcClient client = session::session_rpc_client();
    auto key = solana::Pubkey::parse(trim_unicode(public_key));
    if (!key)
        return fail(WalletError::internal("Invalid public key"));
    auto lamports = client.get_balance(key.value());
    if (!lamports)
        return fail(WalletError::internal("RPC error: " + lamports.error().display()));
    return lamports.value();
}

Status<WalletError> sync_wallet_sol_balance_to_db(sqlite::Connection& connection, std::string_view wallet_id) {
    auto public_key = TRY(db::public_key_of(connection, wallet_id));
    if (!public_key)
        return fail(WalletError::wallet_not_found(shown_value(wallet_id)));

    auto joined = runtime::Runtime::shared().run_blocking(
        [key = std::move(*public_key)] { return sol_balance_of_public_key(key); });
    if (!joined)
        return fail(WalletError::internal("join error: " + joined.error().display()));
    const uint64_t lamports = TRY(std::move(joined).value());

    TRY(db::upsert_sol_balance(connection, wallet_id, lamports));
    return {};
}

command::CommandResult wallet_sync_all_sol_balances_command(const command::CommandCall&) {
    auto connection = session::session_connection();
    if (!connection)
        return command::command_error(connection.error());
    sqlite::Connection& database = *connection.value();

    // The cursor stays open while each wallet is processed, as the engine yields the rows.
    auto walked = db::for_each_wallet_id(database, [&database](const std::string& wallet_id) {
        auto synced = sync_wallet_sol_balance_to_db(database, wallet_id);
        if (!synced)
            warn("sync_wallet_sol_balance_to_db(" + wallet_id + ") failed: " + synced.error().display());
    });
    if (!walked)
        return command::command_error(walked.error());
    return command::answer_null();
}

}  // namespace pelmor::wallet
