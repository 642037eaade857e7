#include "domains/wallet/sync.h"

#include <iostream>

#include "core/text.h"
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
    auto public_key = TRY(connection.query_optional("SELECT public_key FROM wallets WHERE id = ?1 LIMIT 1",
                                                    {wallet_id},
                                                    [](const sqlite::Row& row) { return row.text(0); }));
    if (!public_key)
        return fail(WalletError::wallet_not_found(std::string(wallet_id)));

    auto joined = runtime::Runtime::shared().run_blocking(
        [key = std::move(*public_key)] { return sol_balance_of_public_key(key); });
    if (!joined)
        return fail(WalletError::internal("join error: " + joined.error().display()));
    const uint64_t lamports = TRY(std::move(joined).value());

    const std::string id = std::string(wallet_id) + ":SOL";
    // Lamports never exceed the total supply (about 6e17), well inside a signed 64-bit column.
    TRY(connection.execute("INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals, updated_at)\n"
                           "VALUES (?1, ?2, ?3, ?4, ?5, strftime('%s','now'))\n"
                           "ON CONFLICT(wallet_id, asset) DO UPDATE SET\n"
                           "    raw_balance = excluded.raw_balance,\n"
                           "    decimals = excluded.decimals,\n"
                           "    updated_at = strftime('%s','now')",
                           {id, wallet_id, "SOL", static_cast<int64_t>(lamports), 9}));
    return {};
}

command::CommandResult wallet_sync_all_sol_balances_cmd(const command::CommandCall&) {
    auto connection = session::session_connection();
    if (!connection)
        return command::command_error(connection.error());
    sqlite::Connection& db = *connection.value();

    auto wallets = db.prepare("SELECT id FROM wallets");
    if (!wallets)
        return command::command_error(wallets.error());
    // The cursor stays open while each wallet is processed, as the engine yields the rows.
    while (true) {
        auto has_row = wallets.value().step();
        if (!has_row)
            return command::command_error(has_row.error());
        if (!has_row.value())
            break;
        auto wallet_id = wallets.value().row().text(0);
        if (!wallet_id)
            return command::command_error(wallet_id.error());
        auto synced = sync_wallet_sol_balance_to_db(db, wallet_id.value());
        if (!synced)
            warn("sync_wallet_sol_balance_to_db(" + wallet_id.value() + ") failed: " + synced.error().display());
    }
    return command::answer_null();
}

}  // namespace pelmor::wallet
