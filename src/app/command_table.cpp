// The command table: every command of the application, where it runs, and its body, whose type
// names its arguments (in parameter order). The page's names are matched byte for byte (see
// dispatch.cpp).

#include <array>

#include "app/dispatch.h"
#include "domains/account/api.h"
#include "domains/auth/api.h"
#include "domains/box/api.h"
#include "domains/config/api.h"
#include "domains/jupiter/api.h"
#include "domains/mint/api.h"
#include "domains/pool/api.h"
#include "domains/sol/api.h"
#include "domains/transaction/api.h"
#include "domains/ultra/api.h"
#include "domains/wallet/api.h"
#include "session/global_session.h"

namespace pelmor::app {
namespace {

// Ends the session through session::logout. There is no failing path in the body itself: NO_ARGS
// leaves nothing to read, so the parameter is unnamed, and the answer is a success unless
// something throws, which run_command turns into a rejection. The table runs it in place, on the
// dispatching thread, so code added here must not wait on anything slow; every invoke behind it
// would wait too.
CommandResult logout_command(const Call<NO_ARGS>&) {
    // Runs before the answer is built, so a page that has its answer knows the logout is done, and
    // an invoke dispatched later from the same thread starts after it. Tasks handed to the runtime
    // earlier are outside that order: one of them may still be running during this call.
    session::logout();
    return answer_null();
}

// Stands at namespace scope because the array itself is a template argument of Call, and an object
// used that way needs static storage. The body must read the value under this same key. An invoke
// with `{}` is rejected by the decoder for the missing key `url`, and the body is not entered.
constexpr ArgSpec SET_RPC_URL_ARGS[] = {{"url", ArgType::Text}};

// Hands the decoded URL to the session. It can be refused at two points: the decoder checks that
// `url` is present and is a text, and the session judges what it says. Three spaces are a valid
// text, so they pass the first check and are refused by the second with "RPC URL must not be
// empty".
CommandResult set_rpc_url_command(const Call<SET_RPC_URL_ARGS>& call) {
    // TRY leaves the body with the session's error, which run_command sends as the rejection;
    // without it a refused URL would be answered as a success. The text belongs to the decoded
    // arguments, which are wiped once the body has returned, so whatever needs the URL later must
    // hold its own copy.
    TRY(session::set_rpc_url_cmd(call.args.text("url")));
    // Reached only when the session took the URL; null tells the page that it worked and that
    // there is no value to read.
    return answer_null();
}

using enum RunMode;

// Each entry takes its arguments from its body's type (CommandDef::of): they are declared once,
// beside the body in its domain's api.h.
constexpr std::array COMMANDS = {
    // Application core
    CommandDef::of<auth::db_init_with_encryption_key_command>("db_init_with_encryption_key_cmd", Task),
    CommandDef::of<auth::unseal_database_with_encryption_key_command>("unseal_database_with_encryption_key", Task),
    CommandDef::of<logout_command>("logout", InPlace),
    CommandDef::of<set_rpc_url_command>("set_rpc_url_cmd", InPlace),
    CommandDef::of<config::config_get_command>("config_get", Task),
    CommandDef::of<config::config_set_command>("config_set", Task),
    CommandDef::of<config::save_topology_config_command>("save_topology_config", Task),
    CommandDef::of<config::load_topology_config_command>("load_topology_config", Task),
    // Keys, boxes and wallets
    CommandDef::of<box::wallet_box_list_command>("wallet_box_list", Task),
    CommandDef::of<box::wallet_box_create_command>("wallet_box_create", Task),
    CommandDef::of<box::wallet_box_save_command>("wallet_box_save", Task),
    CommandDef::of<box::wallet_box_delete_command>("wallet_box_delete", Task),
    CommandDef::of<box::wallet_box_seed_phrase_command>("wallet_box_seed_phrase", Task),
    CommandDef::of<box::wallet_box_stats_command>("wallet_box_stats", Task),
    CommandDef::of<box::import_box_from_seed_command>("import_box_from_seed_cmd", Task),
    CommandDef::of<wallet::wallet_create_command>("wallet_create", Task),
    CommandDef::of<wallet::wallet_import_with_secret_command>("wallet_import_with_secret", Task),
    CommandDef::of<wallet::wallet_create_watch_only_command>("wallet_create_watch_only", Task),
    CommandDef::of<wallet::wallet_save_command>("wallet_save", Task),
    CommandDef::of<wallet::wallet_delete_command>("wallet_delete", Task),
    CommandDef::of<wallet::wallet_get_vault_command>("wallet_get_vault", Task),
    CommandDef::of<wallet::wallet_list_for_box_command>("wallet_list_for_box", Task),
    CommandDef::of<wallet::wallet_list_all_command>("wallet_list_all", Task),
    CommandDef::of<wallet::wallet_list_with_box_command>("wallet_list_with_box", Task),
    CommandDef::of<wallet::wallet_list_with_box_and_secret_command>("wallet_list_with_box_and_secret", Task),
    CommandDef::of<wallet::wallet_sync_all_sol_balances_command>("wallet_sync_all_sol_balances", Task),
    // Token accounts, SOL transfers and history
    CommandDef::of<account::get_accounts_command>("get_accounts", Task),
    CommandDef::of<account::get_accounts_of_every_wallet_command>("get_accounts_of_every_wallet", Task),
    CommandDef::of<account::count_accounts_of_every_wallet_command>("count_accounts_of_every_wallet", Task),
    CommandDef::of<account::get_account_counts_command>("get_account_counts", Task),
    CommandDef::of<account::pending_sends_of_wallet_command>("pending_sends_of_wallet", Task),
    CommandDef::of<account::create_account_command>("create_account", Task),
    CommandDef::of<account::freeze_account_command>("freeze_account", Task),
    CommandDef::of<account::thaw_account_command>("thaw_account", Task),
    CommandDef::of<account::account_transfer_tokens_command>("account_transfer_tokens", Task),
    CommandDef::of<account::sync_all_accounts_command>("sync_all_accounts", Task),
    CommandDef::of<account::sync_wallet_accounts_command>("sync_wallet_accounts", Task),
    CommandDef::of<sol::transfer_sol_to_sol_command>("transfer_sol_to_sol", Task),
    // A task, not in place: a node that never answers would hold every other invoke behind it.
    CommandDef::of<sol::get_sol_balance_command>("get_sol_balance_cmd", Task),
    CommandDef::of<sol::rpc_status_command>("rpc_status_cmd", Task),
    CommandDef::of<transaction::list_transactions_command>("list_transactions", Task),
    CommandDef::of<transaction::settle_pending_transfers_command>("settle_pending_transfers", Task),
    CommandDef::of<transaction::pending_transfers_from_command>("pending_transfers_from", Task),
    CommandDef::of<transaction::settle_pending_transfer_command>("settle_pending_transfer", Task),
    CommandDef::of<transaction::settle_pending_sends_command>("settle_pending_sends", Task),
    CommandDef::of<transaction::settle_pending_send_command>("settle_pending_send", Task),
    // Token mints
    CommandDef::of<mint::mints_load_with_supply_command>("mints_load_with_supply", Task),
    CommandDef::of<mint::mints_load_command>("mints_load", Task),
    CommandDef::of<mint::mint_create_command>("mint_create", Task),
    CommandDef::of<mint::mint_update_command>("mint_update", Task),
    CommandDef::of<mint::mint_delete_command>("mint_delete", Task),
    CommandDef::of<mint::mint_export_json_command>("mint_export_json", Task),
    CommandDef::of<mint::mint_import_json_command>("mint_import_json", Task),
    CommandDef::of<mint::mint_create_onchain_command>("mint_create_onchain", Task),
    CommandDef::of<mint::mint_mint_to_existing_command>("mint_mint_to_existing", Task),
    CommandDef::of<mint::mint_set_mint_authority_command>("mint_set_mint_authority", Task),
    CommandDef::of<mint::mint_get_onchain_info_command>("mint_get_onchain_info", Task),
    // Liquidity pools
    CommandDef::of<pool::pool_prepare_command>("pool_prepare", Task),
    CommandDef::of<pool::pool_execute_command>("pool_execute", Task),
    // Swaps and quotes
    CommandDef::of<ultra::ultra_get_order_command>("ultra_get_order", Task),
    CommandDef::of<ultra::ultra_execute_order_command>("ultra_execute_order", Task),
    CommandDef::of<jupiter::get_sol_to_usdc_quote_command>("get_sol_to_usdc_quote_cmd", Task),
};
// The index finds one command per name: a second entry of a name would be shadowed.
static_assert(distinct_names(COMMANDS), "a command is listed twice");

}  // namespace

// The span views a constexpr array with static storage, so it and pointers to its entries stay
// valid as long as the program runs. The index in dispatch.cpp relies on this, since it keeps
// pointers instead of copies. The entries are in listed order, not sorted by name.
std::span<const CommandDef> command_table() { return COMMANDS; }

}  // namespace pelmor::app
