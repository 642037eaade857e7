/*
 * Turns command calls into account operations and their results into JSON. Each command with
 * arguments takes them from the call first. The listing, counting and synchronizing commands then
 * work in a lambda passed to session::with_connection, while creating, freezing and transferring
 * hand the application, an RPC client and session::session_connection to a flow. Failures come
 * back through the same CommandResult as answers.
 */
#include "domains/account/api.h"

#include <iostream>

#include "core/text.h"
#include "core/warning.h"
#include "domains/account/errors.h"
#include "domains/account/flows.h"
#include "domains/account/inputs.h"
#include "domains/account/manager.h"
#include "domains/account/sync.h"
#include "domains/transaction/api.h"
#include "domains/transaction/pending.h"
#include "domains/wallet/db.h"
#include "platform/solana/cluster.h"
#include "session/command_steps.h"
#include "session/global_session.h"
#include "session/rpc_client.h"

namespace pelmor::account {
namespace {

// The shared body of freezing and thawing, which differ only in the action.
command::CommandResult set_frozen_command(const command::Call<FREEZE_THAW_ARGS>& call, FreezeAction action) {
    // All three values are read by the same call, so a swapped order would still compile; keep
    // them as wallet, token account, mint.
    const FreezeTarget target{call.args.text("walletId"), call.args.text("tokenAccount"), call.args.text("mint")};
    return command::OrderedJson(TRY(set_account_frozen_for_wallet(call.app, session::session_rpc_client(),
                                                                  session::session_connection, target, action)));
}

// Gives the transfer its "signature" key; set_frozen_command wraps its value directly, without
// one.
command::OrderedJson signature_answer(const std::string& signature) {
    command::OrderedJson answer = command::OrderedJson::object();
    answer["signature"] = signature;
    return answer;
}

}  // namespace

command::CommandResult get_accounts_command(const command::Call<GET_ACCOUNTS_ARGS>& call) {
    // A missing offset means the start of the list. A missing limit stays absent, which the
    // listing queries turn into LIMIT -1, so offset 40 alone gives everything from the 41st row
    // on.
    const RowWindow window{call.args.optional_u32("offset").value_or(0), call.args.optional_u32("limit")};
    const std::string wallet_id = call.args.text("walletId");
    const std::optional<std::string> filter = call.args.optional_text("filter");
    const std::optional<std::string> search = call.args.optional_text("search");
    // The lambda refers to the locals above, so it must run before this function returns.
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson, AccountError> {
        return to_json(TRY(get_accounts(connection, wallet_id, filter, window, search)));
    });
}

command::CommandResult get_accounts_of_every_wallet_command(const command::Call<ROW_WINDOW_ARGS>& call) {
    // The offset counts accounts across wallets, not wallets. If the first wallet has 3 accounts
    // and the second 5, offset 2 with limit 4 gives one account of the first and three of the
    // second.
    const RowWindow window{call.args.optional_u32("offset").value_or(0), call.args.optional_u32("limit")};
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson, AccountError> {
        return to_json(TRY(get_accounts_of_every_wallet(connection, window)));
    });
}

command::CommandResult count_accounts_of_every_wallet_command(const command::Call<command::NO_ARGS>&) {
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson, AccountError> {
        return to_json(TRY(count_accounts_of_every_wallet(connection)));
    });
}

command::CommandResult get_account_counts_command(const command::Call<WALLET_ID_ARGS>& call) {
    const std::string wallet_id = call.args.text("walletId");
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson, AccountError> {
        // With 10 accounts, 7 of them with a listed mint, the counts are 10 for "all", 7 for
        // "mint" and 3 for "ata".
        return to_json(TRY(get_account_counts(connection, wallet_id)));
    });
}

command::CommandResult sync_all_accounts_command(const command::Call<command::NO_ARGS>&) {
    const solana::RpcClient client = session::session_rpc_client();
    // The result type is written out because the body returns both a failure and a JSON value,
    // from which a lambda could not deduce one type.
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson> {
        // Failures of single wallets are counted in the summary, while TRY passes on a failure of
        // the call as a whole. With 2 of 5 wallets failed, the command's error begins "2 of 5
        // wallets could not be synchronized: ".
        const SyncSummary summary = TRY(sync_all_accounts(connection, client, std::cerr));
        // The rows of the wallets that were read are written; the page still has to learn that the
        // others were not, or it would call the synchronization a success.
        if (summary.failed > 0)
            return fail_text(unsynchronized_wallets_text(summary.failed, summary.wallets, summary.first_failure));
        // Null is reached only when no wallet failed.
        return command::OrderedJson(nullptr);
    });
}

command::CommandResult sync_wallet_accounts_command(const command::Call<WALLET_ID_ARGS>& call) {
    const std::string wallet_id = call.args.text("walletId");
    const solana::RpcClient client = session::session_rpc_client();
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson> {
        // Two outcomes are kept apart: a failed lookup leaves through TRY, while an empty result
        // means that there is no such wallet. The synchronization below needs the public key, not
        // the wallet id.
        const std::optional<std::string> owner = TRY(wallet::db::public_key_of(connection, wallet_id));
        if (!owner)
            return fail_text("wallet not found: " + shown_value(wallet_id));
        // Not wrapped in TRY, because the error is first turned into its display text.
        auto synced = sync_wallet_accounts_to_db(connection, client, *owner);
        if (!synced)
            return fail_text(synced.error().display());
        return command::OrderedJson(nullptr);
    });
}

command::CommandResult pending_sends_of_wallet_command(const command::Call<WALLET_ID_ARGS>& call) {
    const std::string wallet_id = call.args.text("walletId");
    // Read once, before the lookup, so the whole answer concerns one cluster.
    const std::string cluster = solana::cluster_from_rpc_url(session::session_rpc_endpoint());
    return session::with_connection([&](sqlite::Connection& connection) -> Result<command::OrderedJson> {
        // The connection serves only to find the wallet's public key; the pending sends are looked
        // up by that key and the cluster.
        const std::optional<std::string> owner = TRY(wallet::db::public_key_of(connection, wallet_id));
        if (!owner)
            return fail_text("wallet not found: " + shown_value(wallet_id));
        return transaction::to_json(TRY(transaction::pending_sends_of(*owner, cluster)));
    });
}

command::CommandResult create_account_command(const command::Call<CREATE_ACCOUNT_ARGS>& call) {
    // Input that cannot be read ends the command here, before an RPC client is made or the flow
    // starts.
    const CreateAtaFrontendInput input = TRY(read_create_ata_input(call.args.json("input")));
    return to_json(
        TRY(create_account_for_wallet(call.app, session::session_rpc_client(), session::session_connection, input)));
}

command::CommandResult freeze_account_command(const command::Call<FREEZE_THAW_ARGS>& call) { return set_frozen_command(call, FreezeAction::Freeze); }

command::CommandResult thaw_account_command(const command::Call<FREEZE_THAW_ARGS>& call) { return set_frozen_command(call, FreezeAction::Thaw); }

command::CommandResult account_transfer_tokens_command(const command::Call<TRANSFER_TOKENS_ARGS>& call) {
    // As in create_account_command, the input is read before anything else happens.
    const TokenTransferInput input = TRY(read_token_transfer_input(call.args.json("input")));
    // A failed transfer leaves through TRY before signature_answer runs, so an answer with
    // "signature" means that the flow returned one.
    return signature_answer(
        TRY(transfer_tokens(call.app, session::session_rpc_client(), session::session_connection, input)));
}

}  // namespace pelmor::account
