/*
 * Carries out the page's wallet commands: a command reads its arguments by key, does its work
 * inside session::with_connection, and shapes the result as JSON. Within the lambda, TRY ends the
 * command with the error of the first step that fails, so the answer is built only from finished
 * work. Writes go through the wallet manager, listings straight to db, and records pass through
 * the to_json overloads, singly or by to_json_array. Import and watch-only creation look up other
 * holders of the key after the wallet is stored, and that lookup cannot fail the command.
 */
#include "domains/wallet/api.h"

#include <cstddef>

#include "domains/wallet/db.h"
#include "domains/wallet/errors.h"
#include "domains/wallet/manager.h"
#include "domains/wallet/sync.h"
#include "session/command_steps.h"
#include "session/rpc_client.h"

namespace pelmor::wallet {
namespace {

using command::CommandResult;
using command::OrderedJson;

// The record type picks the to_json overload, so one loop serves both listing shapes. The
// overloads are defined further down but declared in api.h, which is why they are found here.
template <typename Record>
OrderedJson to_json_array(const std::vector<Record>& records) {
    // Made as an array from the start, so a listing without rows still answers [].
    OrderedJson array = OrderedJson::array();
    for (const Record& record : records)
        array.push_back(to_json(record));
    return array;
}

}  // namespace

// The scheme goes out through key_scheme_text, the same call that insert_wallet uses for the
// stored column, so page and database share one spelling.
OrderedJson to_json(const WalletRecord& record) {
    return OrderedJson{{"id", record.id},
                       {"box_id", record.box_id},
                       {"public_key", record.public_key},
                       {"key_scheme", key_scheme_text(record.key_scheme)},
                       {"title", record.title},
                       {"description", record.description}};
}

// The box title comes from the join in the query. There is no description here because those
// queries do not select one.
OrderedJson to_json(const WalletWithBox& record) {
    return OrderedJson{{"id", record.id},
                       {"box_id", record.box_id},
                       {"box_title", record.box_title},
                       {"title", record.title},
                       {"public_key", record.public_key},
                       {"key_scheme", key_scheme_text(record.key_scheme)}};
}

OrderedJson to_json(const WalletVault& vault) {
    // The answer is the one place a stored secret key leaves the back end (the page's secret
    // drawer and the mint pages ask for it).
    return OrderedJson{{"wallet_id", vault.wallet_id},
                       {"derivation_path", vault.derivation_path},
                       {"public_key", vault.public_key},
                       {"secret_key", vault.secret_key.view()}};
}

void add_wallets_in_other_boxes(OrderedJson& answer, const std::optional<std::vector<WalletWithBox>>& wallets) {
    // This tests whether the lookup gave a value, not whether the list is empty: an empty list is
    // still written, as [].
    if (wallets)
        answer["in_other_boxes"] = to_json_array(*wallets);
}

CommandResult wallet_create_command(const command::Call<WALLET_CREATE_ARGS>& call) {
    const auto& args = call.args;
    // The scheme is settled before the connection is asked for. The argument is optional, and this
    // call turns a given or absent value into one definite scheme.
    WalletKeyScheme scheme = key_scheme_of_argument(args.key_scheme("keyScheme"));
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        // Box, title and description are all plain text, so the compiler would not notice two of
        // them swapped.
        return to_json(TRY(create_derived_wallet(connection, args.text("boxId"), args.text("title"),
                                                 args.text("description"), scheme)));
    });
}

namespace {

// An imported or watched key may be held by wallets of other boxes already: the answer names them,
// so that the page says so rather than the key being copied without a word.
OrderedJson added_wallet_answer(sqlite::Connection& connection, const WalletRecord& wallet) {
    OrderedJson answer = to_json(wallet);
    // Passing the wallet's own box keeps the new wallet out of the list: a key held in boxes A and
    // B and now added to C names the wallets of A and B. There is no TRY, since the wallet is
    // already stored and a failed lookup must not report the import as failed.
    add_wallets_in_other_boxes(answer, wallets_of_keys_in_other_boxes(connection, {wallet.public_key}, wallet.box_id));
    return answer;
}

}  // namespace

CommandResult wallet_import_with_secret_command(const command::Call<WALLET_IMPORT_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        const WalletRecord wallet = TRY(import_wallet_with_secret(connection, args.text("boxId"), args.text("title"),
                                                                  args.text("description"), args.text("base58Secret")));
        return added_wallet_answer(connection, wallet);
    });
}

CommandResult wallet_create_watch_only_command(const command::Call<WATCH_ONLY_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        // Only a public key comes in, so a later wallet_get_vault_command for this wallet answers
        // "Wallet not found", as for an unknown id.
        const WalletRecord wallet = TRY(create_watch_only_wallet(connection, args.text("boxId"), args.text("title"),
                                                                 args.text("description"), args.text("publicKey")));
        return added_wallet_answer(connection, wallet);
    });
}

CommandResult wallet_save_command(const command::Call<WALLET_SAVE_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        // Only title and description are passed on; box and keys cannot be changed by this
        // command.
        TRY(save_wallet(connection, args.text("id"), args.text("title"), args.text("description")));
        return OrderedJson(nullptr);
    });
}

CommandResult wallet_delete_command(const command::Call<WALLET_ID_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        TRY(delete_wallet(connection, args.text("id")));
        return OrderedJson(nullptr);
    });
}

CommandResult wallet_get_vault_command(const command::Call<WALLET_ID_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json(TRY(load_wallet_vault(connection, args.text("id"))));
    });
}

CommandResult wallet_list_for_box_command(const command::Call<BOX_ID_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        // A box id that matches nothing gives an empty array, not an error.
        return to_json_array(TRY(db::list_for_box(connection, args.text("boxId"))));
    });
}

CommandResult wallet_list_all_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection([](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json_array(TRY(db::list_all(connection)));
    });
}

CommandResult wallet_list_with_box_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection([](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        return to_json_array(TRY(db::list_with_box(connection)));
    });
}

CommandResult wallet_list_with_box_and_secret_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection([](sqlite::Connection& connection) -> Result<OrderedJson, WalletError> {
        // The secret only decides which wallets are listed; the records carry the same members as
        // the listing above and no secret.
        return to_json_array(TRY(db::list_with_box_and_secret(connection)));
    });
}

command::CommandResult wallet_sync_all_sol_balances_command(const command::Call<command::NO_ARGS>&) {
    // The error type is the general Error here, not WalletError as in the other commands.
    return session::with_connection([](sqlite::Connection& connection) -> Result<std::nullptr_t, Error> {
        TRY(sync_all_sol_balances(connection, session::session_rpc_client()));
        return nullptr;
    });
}

}  // namespace pelmor::wallet
