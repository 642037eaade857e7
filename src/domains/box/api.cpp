/*
 * Turns box records into JSON and connects the box commands to the functions that do the work. A
 * command runs its body through session::with_connection, which supplies the session's open
 * connection; inside, TRY hands a failure straight back as the command's error, and a success is
 * shaped by one of the to_json overloads or answered as null. No state is kept here between calls.
 */
#include "domains/box/api.h"

#include "domains/box/db.h"
#include "domains/box/errors.h"
#include "domains/box/manager.h"
#include "domains/box/recovery.h"
#include "domains/wallet/api.h"
#include "session/command_steps.h"
#include "session/rpc_client.h"

namespace pelmor::box {
namespace {

using command::CommandResult;
using command::OrderedJson;

}  // namespace

// OrderedJson keeps members in the order written here, so moving one changes the text of the
// answer.
OrderedJson to_json(const WalletBox& box) {
    return OrderedJson{{"id", box.id}, {"title", box.title}, {"description", box.description}};
}

OrderedJson to_json(const WalletBoxStats& stats) {
    return OrderedJson{{"box_id", stats.box_id},
                       {"wallet_count", stats.wallet_count},
                       {"account_count", stats.account_count},
                       {"nonzero_account_count", stats.nonzero_account_count}};
}

// The resulting JSON holds the phrase itself as ordinary text, so this overload belongs behind the
// password check of read_seed_phrase.
OrderedJson to_json(const WalletBoxVault& vault) {
    return OrderedJson{{"id", vault.id}, {"box_id", vault.box_id}, {"seed_phrase", vault.seed_phrase.view()}};
}

CommandResult wallet_box_list_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection([](sqlite::Connection& connection) -> Result<OrderedJson, BoxError> {
        // Made an array explicitly, because a default JSON value is null and a database without
        // boxes has to answer [].
        OrderedJson boxes = OrderedJson::array();
        for (const WalletBox& box : TRY(db::list_boxes(connection)))
            boxes.push_back(to_json(box));
        return boxes;
    });
}

CommandResult wallet_box_create_command(const command::Call<BOX_CREATE_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, BoxError> {
        return to_json(TRY(create_box(connection, args.text("title"), args.text("description"))));
    });
}

CommandResult wallet_box_save_command(const command::Call<BOX_SAVE_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, BoxError> {
        TRY(save_box(connection, args.text("id"), args.text("title"), args.text("description")));
        // Null is the answer of a command that succeeds with nothing to report.
        return OrderedJson(nullptr);
    });
}

CommandResult wallet_box_delete_command(const command::Call<BOX_DELETE_ARGS>& call) {
    const auto& args = call.args;
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, BoxError> {
        TRY(delete_box(connection, args.text("id")));
        return OrderedJson(nullptr);
    });
}

CommandResult wallet_box_seed_phrase_command(const command::Call<BOX_SEED_PHRASE_ARGS>& call) {
    const auto& args = call.args;
    // The error type is the general Error, not BoxError, because a wrong password fails with an
    // unseal error while an unknown id fails with a box error.
    return session::with_connection([&](sqlite::Connection& connection) -> Result<OrderedJson, Error> {
        return to_json(TRY(read_seed_phrase(connection, call.app.data_dir, args.text("id"), args.text("password"))));
    });
}

CommandResult wallet_box_stats_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection([](sqlite::Connection& connection) -> Result<OrderedJson, BoxError> {
        // Explicitly an array for the same reason as in the box list: no boxes must give [] and
        // not null.
        OrderedJson stats = OrderedJson::array();
        for (const WalletBoxStats& entry : TRY(db::box_stats(connection)))
            stats.push_back(to_json(entry));
        return stats;
    });
}

command::CommandResult import_box_from_seed_command(const command::Call<IMPORT_FROM_SEED_ARGS>& call) {
    // The table's check has read the payload already; this cannot fail differently.
    const SeedRecoverRequest request = TRY(read_seed_recover_request(call.args.json("payload")));
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson> {
        const RecoveredBox recovered =
            TRY(import_box_from_seed(call.app, connection, session::session_rpc_client(), request));
        command::OrderedJson answer = command::OrderedJson::object();
        // Members are added in answer order: the id, the count, then whatever the wallet helper
        // adds about wallets found in other boxes.
        answer["box_id"] = recovered.box_id;
        answer["wallet_count"] = static_cast<uint64_t>(recovered.wallet_count);
        wallet::add_wallets_in_other_boxes(answer, recovered.in_other_boxes);
        return answer;
    });
}

}  // namespace pelmor::box
