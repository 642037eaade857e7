// The command table: every command of the application with its arguments, in parameter order,
// and where it runs. The page's names are matched byte for byte (see dispatch.cpp).

#include <array>

#include "app/dispatch.h"
#include "core/json_record.h"
#include "domains/account/api.h"
#include "domains/account/inputs.h"
#include "domains/auth/api.h"
#include "domains/box/api.h"
#include "domains/box/recovery.h"
#include "domains/config/api.h"
#include "domains/jupiter/api.h"
#include "domains/mint/api.h"
#include "domains/mint/records.h"
#include "domains/pool/api.h"
#include "domains/pool/records_reader.h"
#include "domains/sol/api.h"
#include "domains/transaction/api.h"
#include "domains/ultra/api.h"
#include "domains/wallet/api.h"
#include "domains/wallet/sync.h"
#include "session/global_session.h"

namespace pelmor::app {
namespace {

CommandResult logout_command(const CommandCall&) {
    session::logout();
    return answer_null();
}

CommandResult set_rpc_url_command(const CommandCall& call) {
    TRY(session::set_rpc_url_cmd(call.args.text("url")));
    return answer_null();
}

using enum ArgType;
using enum RunMode;

constexpr ArgSpec NONE[] = {{"", Text}};  // never read: spans below take zero elements of it
constexpr std::span<const ArgSpec> NO_ARGS(NONE, 0);

constexpr ArgSpec DB_INIT[] = {{"encryptionKey", Text}, {"cluster", Text}};
constexpr ArgSpec UNSEAL[] = {{"encryptionKey", Text}};
constexpr ArgSpec SET_RPC_URL[] = {{"url", Text}};
constexpr ArgSpec KEY[] = {{"key", Text}};
constexpr ArgSpec CONFIG_SET[] = {{"key", Text}, {"value", AnyJson}};
constexpr ArgSpec TOPOLOGY[] = {{"topology", AnyJson}};
constexpr ArgSpec TITLE_DESCRIPTION[] = {{"title", Text}, {"description", Text}};
constexpr ArgSpec ID_TITLE_DESCRIPTION[] = {{"id", Text}, {"title", Text}, {"description", Text}};
constexpr ArgSpec ID[] = {{"id", Text}};
constexpr ArgSpec ID_PASSWORD[] = {{"id", Text}, {"password", Text}};
constexpr ArgSpec SEED_RECOVER[] = {{"payload", Record, json_reader::check_reads<box::read_seed_recover_request>}};
constexpr ArgSpec WALLET_CREATE[] = {
    {"boxId", Text}, {"title", Text}, {"description", Text}, {"keyScheme", OptionalKeyScheme}};
constexpr ArgSpec WALLET_IMPORT[] = {{"boxId", Text}, {"title", Text}, {"description", Text}, {"base58Secret", Text}};
constexpr ArgSpec WATCH_ONLY[] = {{"boxId", Text}, {"title", Text}, {"description", Text}, {"publicKey", Text}};
constexpr ArgSpec BOX_ID[] = {{"boxId", Text}};
constexpr ArgSpec GET_ACCOUNTS[] = {{"walletId", Text},
                                    {"filter", OptionalText},
                                    {"offset", OptionalU32},
                                    {"limit", OptionalU32},
                                    {"search", OptionalText}};
constexpr ArgSpec WALLET_ID[] = {{"walletId", Text}};
constexpr ArgSpec CREATE_ACCOUNT_INPUT[] = {{"input", Record, json_reader::check_reads<account::read_create_ata_input>}};
constexpr ArgSpec TRANSFER_INPUT[] = {{"input", Record, json_reader::check_reads<account::read_token_transfer_input>}};
constexpr ArgSpec POOL_PREPARE_INPUT[] = {{"input", Record, json_reader::check_reads<pool::read_prepare_input>}};
constexpr ArgSpec POOL_EXECUTE_INPUT[] = {{"input", Record, json_reader::check_reads<pool::read_execute_input>}};
constexpr ArgSpec FREEZE_THAW[] = {{"walletId", Text}, {"tokenAccount", Text}, {"mint", Text}};
constexpr ArgSpec TRANSFER_SOL[] = {
    {"senderWalletId", Text}, {"recipientPubkey", Text}, {"amountSol", F64}, {"note", OptionalText}};
constexpr ArgSpec PUBKEY[] = {{"pubkey", Text}};
constexpr ArgSpec PUBLIC_KEY[] = {{"publicKey", Text}};
constexpr ArgSpec SIGNATURE[] = {{"signature", Text}};
constexpr ArgSpec LIST_TRANSACTIONS[] = {{"limit", OptionalU32}, {"offset", OptionalU32}};
constexpr ArgSpec ROW_WINDOW[] = {{"offset", OptionalU32}, {"limit", OptionalU32}};
constexpr ArgSpec MINT_CREATE[] = {{"symbol", Text}, {"address", Text}, {"decimals", U8}};
constexpr ArgSpec MINT_UPDATE[] = {{"id", Text}, {"symbol", Text}, {"address", Text}, {"decimals", U8}};
constexpr ArgSpec MINT_ADDRESS[] = {{"mintAddress", Text}};
constexpr ArgSpec MINT_IMPORT[] = {{"payload", Record, json_reader::check_reads<mint::read_mints_import_json>}};
constexpr ArgSpec CREATE_MINT_INPUT[] = {{"input", Record, json_reader::check_reads<mint::read_create_mint_input>}};
constexpr ArgSpec MINT_MORE_INPUT[] = {{"input", Record, json_reader::check_reads<mint::read_mint_to_existing_input>},
                                       {"decimals", OptionalU16}};
constexpr ArgSpec MINT_AUTHORITY_INPUT[] = {{"input", Record, json_reader::check_reads<mint::read_set_mint_authority_input>}};
constexpr ArgSpec ULTRA_ORDER[] = {{"walletPubkey", Text}, {"inputMint", Text},       {"outputMint", Text},
                                   {"amount", U64},        {"slippageBps", OptionalU16}};
constexpr ArgSpec ULTRA_EXECUTE[] = {{"walletId", Text}, {"txBase64", Text}, {"requestId", Text}};
constexpr ArgSpec AMOUNT_LAMPORTS[] = {{"amountLamports", U64}};

constexpr std::array COMMANDS = {
    // Application core
    CommandDef{"db_init_with_encryption_key_cmd", Task, DB_INIT, auth::db_init_with_encryption_key_command},
    CommandDef{"unseal_database_with_encryption_key", Task, UNSEAL, auth::unseal_database_with_encryption_key_command},
    CommandDef{"logout", InPlace, NO_ARGS, logout_command},
    CommandDef{"set_rpc_url_cmd", InPlace, SET_RPC_URL, set_rpc_url_command},
    CommandDef{"config_get", Task, KEY, config::config_get_command},
    CommandDef{"config_set", Task, CONFIG_SET, config::config_set_command},
    CommandDef{"save_topology_config", Task, TOPOLOGY, config::save_topology_config_command},
    CommandDef{"load_topology_config", Task, NO_ARGS, config::load_topology_config_command},
    // Keys, boxes and wallets
    CommandDef{"wallet_box_list", Task, NO_ARGS, box::wallet_box_list_command},
    CommandDef{"wallet_box_create", Task, TITLE_DESCRIPTION, box::wallet_box_create_command},
    CommandDef{"wallet_box_save", Task, ID_TITLE_DESCRIPTION, box::wallet_box_save_command},
    CommandDef{"wallet_box_delete", Task, ID, box::wallet_box_delete_command},
    CommandDef{"wallet_box_seed_phrase", Task, ID_PASSWORD, box::wallet_box_seed_phrase_command},
    CommandDef{"wallet_box_stats", Task, NO_ARGS, box::wallet_box_stats_command},
    CommandDef{"import_box_from_seed_cmd", Task, SEED_RECOVER, box::import_box_from_seed_command},
    CommandDef{"wallet_create", Task, WALLET_CREATE, wallet::wallet_create_command},
    CommandDef{"wallet_import_with_secret", Task, WALLET_IMPORT, wallet::wallet_import_with_secret_command},
    CommandDef{"wallet_create_watch_only", Task, WATCH_ONLY, wallet::wallet_create_watch_only_command},
    CommandDef{"wallet_save", Task, ID_TITLE_DESCRIPTION, wallet::wallet_save_command},
    CommandDef{"wallet_delete", Task, ID, wallet::wallet_delete_command},
    CommandDef{"wallet_get_vault", Task, ID, wallet::wallet_get_vault_command},
    CommandDef{"wallet_list_for_box", Task, BOX_ID, wallet::wallet_list_for_box_command},
    CommandDef{"wallet_list_all", Task, NO_ARGS, wallet::wallet_list_all_command},
    CommandDef{"wallet_list_with_box", Task, NO_ARGS, wallet::wallet_list_with_box_command},
    CommandDef{"wallet_list_with_box_and_secret", Task, NO_ARGS, wallet::wallet_list_with_box_and_secret_command},
    CommandDef{"wallet_sync_all_sol_balances", Task, NO_ARGS, wallet::wallet_sync_all_sol_balances_command},
    // Token accounts, SOL transfers and history
    CommandDef{"get_accounts", Task, GET_ACCOUNTS, account::get_accounts_command},
    CommandDef{"get_accounts_of_every_wallet", Task, ROW_WINDOW, account::get_accounts_of_every_wallet_command},
    CommandDef{"count_accounts_of_every_wallet", Task, NO_ARGS, account::count_accounts_of_every_wallet_command},
    CommandDef{"get_account_counts", Task, WALLET_ID, account::get_account_counts_command},
    CommandDef{"create_account", Task, CREATE_ACCOUNT_INPUT, account::create_account_command},
    CommandDef{"freeze_account", Task, FREEZE_THAW, account::freeze_account_command},
    CommandDef{"thaw_account", Task, FREEZE_THAW, account::thaw_account_command},
    CommandDef{"account_transfer_tokens", Task, TRANSFER_INPUT, account::account_transfer_tokens_command},
    CommandDef{"sync_all_accounts", Task, NO_ARGS, account::sync_all_accounts_command},
    CommandDef{"sync_wallet_accounts", Task, WALLET_ID, account::sync_wallet_accounts_command},
    CommandDef{"transfer_sol_to_sol", Task, TRANSFER_SOL, sol::transfer_sol_to_sol_command},
    // A task, not in place: a node that never answers would hold every other invoke behind it.
    CommandDef{"get_sol_balance_cmd", Task, PUBKEY, sol::get_sol_balance_command},
    CommandDef{"rpc_status_cmd", Task, NO_ARGS, sol::rpc_status_command},
    CommandDef{"list_transactions", Task, LIST_TRANSACTIONS, transaction::list_transactions_command},
    CommandDef{"settle_pending_transfers", Task, NO_ARGS, transaction::settle_pending_transfers_command},
    CommandDef{"pending_transfers_from", Task, PUBLIC_KEY, transaction::pending_transfers_from_command},
    CommandDef{"settle_pending_transfer", Task, SIGNATURE, transaction::settle_pending_transfer_command},
    // Token mints
    CommandDef{"mints_load_with_supply", Task, ROW_WINDOW, mint::mints_load_with_supply_command},
    CommandDef{"mints_load", Task, ROW_WINDOW, mint::mints_load_command},
    CommandDef{"mint_create", Task, MINT_CREATE, mint::mint_create_command},
    CommandDef{"mint_update", Task, MINT_UPDATE, mint::mint_update_command},
    CommandDef{"mint_delete", Task, ID, mint::mint_delete_command},
    CommandDef{"mint_export_json", Task, NO_ARGS, mint::mint_export_json_command},
    CommandDef{"mint_import_json", Task, MINT_IMPORT, mint::mint_import_json_command},
    CommandDef{"mint_create_onchain", Task, CREATE_MINT_INPUT, mint::mint_create_onchain_command},
    CommandDef{"mint_mint_to_existing", Task, MINT_MORE_INPUT, mint::mint_mint_to_existing_command},
    CommandDef{"mint_set_mint_authority", Task, MINT_AUTHORITY_INPUT, mint::mint_set_mint_authority_command},
    CommandDef{"mint_get_onchain_info", Task, MINT_ADDRESS, mint::mint_get_onchain_info_command},
    // Liquidity pools
    CommandDef{"pool_prepare", Task, POOL_PREPARE_INPUT, pool::pool_prepare_command},
    CommandDef{"pool_execute", Task, POOL_EXECUTE_INPUT, pool::pool_execute_command},
    // Swaps and quotes
    CommandDef{"ultra_get_order", Task, ULTRA_ORDER, ultra::ultra_get_order_command},
    CommandDef{"ultra_execute_order", Task, ULTRA_EXECUTE, ultra::ultra_execute_order_command},
    CommandDef{"get_sol_to_usdc_quote_cmd", Task, AMOUNT_LAMPORTS, jupiter::get_sol_to_usdc_quote_command},
};
// The index finds one command per name: a second entry of a name would be shadowed.
static_assert(distinct_names(COMMANDS), "a command is listed twice");

}  // namespace

std::span<const CommandDef> command_table() { return COMMANDS; }

}  // namespace pelmor::app
