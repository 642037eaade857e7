// The command table: every command of the application with its arguments, in parameter order,
// and where it runs. The page's names are matched byte for byte (see dispatch.cpp).

#include <array>

#include "app/dispatch.h"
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
    auto status = session::set_rpc_url_cmd(call.args.text("url"));
    if (!status)
        return command_error(status.error());
    return answer_null();
}

using enum ArgType;
using enum RunMode;

constexpr ArgSpec kNone[] = {{"", Text}};  // never read: spans below take zero elements of it
constexpr std::span<const ArgSpec> kNoArgs(kNone, 0);

constexpr ArgSpec kDbInit[] = {{"encryptionKey", Text}, {"cluster", Text}};
constexpr ArgSpec kUnseal[] = {{"encryptionKey", Text}};
constexpr ArgSpec kSetRpcUrl[] = {{"url", Text}};
constexpr ArgSpec kKey[] = {{"key", Text}};
constexpr ArgSpec kConfigSet[] = {{"key", Text}, {"value", AnyJson}};
constexpr ArgSpec kTopology[] = {{"topology", AnyJson}};
constexpr ArgSpec kTitleDescription[] = {{"title", Text}, {"description", Text}};
constexpr ArgSpec kIdTitleDescription[] = {{"id", Text}, {"title", Text}, {"description", Text}};
constexpr ArgSpec kId[] = {{"id", Text}};
constexpr ArgSpec kIdPassword[] = {{"id", Text}, {"password", Text}};
constexpr ArgSpec kSeedRecover[] = {{"payload", Record, box::check_seed_recover_request}};
constexpr ArgSpec kWalletCreate[] = {
    {"boxId", Text}, {"title", Text}, {"description", Text}, {"keyScheme", OptionalKeyScheme}};
constexpr ArgSpec kWalletImport[] = {{"boxId", Text}, {"title", Text}, {"description", Text}, {"base58Secret", Text}};
constexpr ArgSpec kWatchOnly[] = {{"boxId", Text}, {"title", Text}, {"description", Text}, {"publicKey", Text}};
constexpr ArgSpec kBoxId[] = {{"boxId", Text}};
constexpr ArgSpec kGetAccounts[] = {{"walletId", Text}, {"filter", OptionalText}};
constexpr ArgSpec kCreateAccountInput[] = {{"input", Record, account::check_create_ata_input}};
constexpr ArgSpec kTransferInput[] = {{"input", Record, account::check_token_transfer_input}};
constexpr ArgSpec kPoolPrepareInput[] = {{"input", Record, pool::check_prepare_input}};
constexpr ArgSpec kPoolExecuteInput[] = {{"input", Record, pool::check_execute_input}};
constexpr ArgSpec kFreezeThaw[] = {{"walletId", Text}, {"tokenAccount", Text}, {"mint", Text}};
constexpr ArgSpec kTransferSol[] = {
    {"senderWalletId", Text}, {"recipientPubkey", Text}, {"amountSol", F64}, {"note", OptionalText}};
constexpr ArgSpec kPubkey[] = {{"pubkey", Text}};
constexpr ArgSpec kListTransactions[] = {{"limit", OptionalU32}, {"offset", OptionalU32}};
constexpr ArgSpec kMintCreate[] = {{"symbol", Text}, {"address", Text}, {"decimals", U8}};
constexpr ArgSpec kMintUpdate[] = {{"id", Text}, {"symbol", Text}, {"address", Text}, {"decimals", U8}};
constexpr ArgSpec kMintAddress[] = {{"mintAddress", Text}};
constexpr ArgSpec kMintImport[] = {{"payload", Record, mint::check_mints_import_json}};
constexpr ArgSpec kCreateMintInput[] = {{"input", Record, mint::check_create_mint_input}};
constexpr ArgSpec kMintMoreInput[] = {{"input", Record, mint::check_mint_to_existing_input}};
constexpr ArgSpec kMintAuthorityInput[] = {{"input", Record, mint::check_set_mint_authority_input}};
constexpr ArgSpec kUltraOrder[] = {{"walletPubkey", Text}, {"inputMint", Text},       {"outputMint", Text},
                                   {"amount", U64},        {"slippageBps", OptionalU16}};
constexpr ArgSpec kUltraExecute[] = {{"walletId", Text}, {"txBase64", Text}, {"requestId", Text}};
constexpr ArgSpec kAmountLamports[] = {{"amountLamports", U64}};

const std::array kCommands = {
    // Application core
    CommandDef{"db_init_with_encryption_key_cmd", Task, kDbInit, auth::db_init_with_encryption_key_cmd},
    CommandDef{"unseal_database_with_encryption_key", Task, kUnseal, auth::unseal_database_with_encryption_key_cmd},
    CommandDef{"logout", InPlace, kNoArgs, logout_command},
    CommandDef{"set_rpc_url_cmd", InPlace, kSetRpcUrl, set_rpc_url_command},
    CommandDef{"config_get", Task, kKey, config::config_get_cmd},
    CommandDef{"config_set", Task, kConfigSet, config::config_set_cmd},
    CommandDef{"save_topology_config", Task, kTopology, config::save_topology_config_cmd},
    CommandDef{"load_topology_config", Task, kNoArgs, config::load_topology_config_cmd},
    // Keys, boxes and wallets
    CommandDef{"wallet_box_list", Task, kNoArgs, box::wallet_box_list_command},
    CommandDef{"wallet_box_create", Task, kTitleDescription, box::wallet_box_create_command},
    CommandDef{"wallet_box_save", Task, kIdTitleDescription, box::wallet_box_save_command},
    CommandDef{"wallet_box_delete", Task, kId, box::wallet_box_delete_command},
    CommandDef{"wallet_box_seed_phrase", Task, kIdPassword, box::wallet_box_seed_phrase_command},
    CommandDef{"wallet_box_stats", Task, kNoArgs, box::wallet_box_stats_command},
    CommandDef{"import_box_from_seed_cmd", Task, kSeedRecover, box::import_box_from_seed_cmd},
    CommandDef{"wallet_create", Task, kWalletCreate, wallet::wallet_create_command},
    CommandDef{"wallet_import_with_secret", Task, kWalletImport, wallet::wallet_import_with_secret_command},
    CommandDef{"wallet_create_watch_only", Task, kWatchOnly, wallet::wallet_create_watch_only_command},
    CommandDef{"wallet_save", Task, kIdTitleDescription, wallet::wallet_save_command},
    CommandDef{"wallet_delete", Task, kId, wallet::wallet_delete_command},
    CommandDef{"wallet_get_vault", Task, kId, wallet::wallet_get_vault_command},
    CommandDef{"wallet_list_for_box", Task, kBoxId, wallet::wallet_list_for_box_command},
    CommandDef{"wallet_list_all", Task, kNoArgs, wallet::wallet_list_all_command},
    CommandDef{"wallet_list_with_box", Task, kNoArgs, wallet::wallet_list_with_box_command},
    CommandDef{"wallet_list_with_box_and_secret", Task, kNoArgs, wallet::wallet_list_with_box_and_secret_command},
    CommandDef{"wallet_sync_all_sol_balances", Task, kNoArgs, wallet::wallet_sync_all_sol_balances_cmd},
    // Token accounts, SOL transfers and history
    CommandDef{"get_accounts", Task, kGetAccounts, account::get_accounts_cmd},
    CommandDef{"create_account", Task, kCreateAccountInput, account::create_account_cmd},
    CommandDef{"freeze_account", Task, kFreezeThaw, account::freeze_account_cmd},
    CommandDef{"thaw_account", Task, kFreezeThaw, account::thaw_account_cmd},
    CommandDef{"account_transfer_tokens", Task, kTransferInput, account::account_transfer_tokens_cmd},
    CommandDef{"sync_all_accounts", Task, kNoArgs, account::sync_all_accounts_cmd},
    CommandDef{"transfer_sol_to_sol", Task, kTransferSol, sol::transfer_sol_to_sol_cmd},
    CommandDef{"get_sol_balance_cmd", InPlace, kPubkey, sol::get_sol_balance_cmd},
    CommandDef{"rpc_status_cmd", Task, kNoArgs, sol::rpc_status_cmd},
    CommandDef{"list_transactions", Task, kListTransactions, transaction::list_transactions_cmd},
    // Token mints
    CommandDef{"mints_load_with_supply", Task, kNoArgs, mint::mints_load_with_supply_cmd},
    CommandDef{"mint_create", Task, kMintCreate, mint::mint_create_cmd},
    CommandDef{"mint_update", Task, kMintUpdate, mint::mint_update_cmd},
    CommandDef{"mint_delete", Task, kId, mint::mint_delete_cmd},
    CommandDef{"mint_export_json", Task, kNoArgs, mint::mint_export_json_cmd},
    CommandDef{"mint_import_json", Task, kMintImport, mint::mint_import_json_cmd},
    CommandDef{"mint_create_onchain", Task, kCreateMintInput, mint::mint_create_onchain_cmd},
    CommandDef{"mint_mint_to_existing", Task, kMintMoreInput, mint::mint_mint_to_existing_cmd},
    CommandDef{"mint_set_mint_authority", Task, kMintAuthorityInput, mint::mint_set_mint_authority_cmd},
    CommandDef{"mint_get_onchain_info", Task, kMintAddress, mint::mint_get_onchain_info_cmd},
    // Liquidity pools
    CommandDef{"pool_prepare", Task, kPoolPrepareInput, pool::pool_prepare_cmd},
    CommandDef{"pool_execute", Task, kPoolExecuteInput, pool::pool_execute_cmd},
    // Swaps and quotes
    CommandDef{"ultra_get_order", Task, kUltraOrder, ultra::ultra_get_order_cmd},
    CommandDef{"ultra_execute_order", Task, kUltraExecute, ultra::ultra_execute_order_cmd},
    CommandDef{"get_sol_to_usdc_quote_cmd", Task, kAmountLamports, jupiter::get_sol_to_usdc_quote_cmd},
};

}  // namespace

std::span<const CommandDef> command_table() { return kCommands; }

}  // namespace pelmor::app
