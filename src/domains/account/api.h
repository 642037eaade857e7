#pragma once
// The token-account commands as the command table calls them.
//
// `get_accounts` (walletId, filter, offset, limit, search): the wallet's token accounts as a JSON
//     array; with `offset` and `limit`, only that window of the list (a page of a long list); with
//     `search`, only the accounts whose symbol holds it or whose address or mint begins with it.
// `get_accounts_of_every_wallet` (offset, limit): {"<wallet id>": [accounts as get_accounts lists
//     them], ...} for every wallet that has token accounts, in one read; with `offset` and `limit`,
//     only that window of all of them, wallet after wallet (a wallet's rows may be split between
//     two windows), so that a page reads a great many a part at a time.
// `count_accounts_of_every_wallet`: {"<wallet id>": n, ...}, how many accounts
//     `get_accounts_of_every_wallet` lists for each wallet that has any, without reading them.
// `get_account_counts` (walletId): {"all": n, "mint": n, "ata": n}, the lengths of the wallet's
//     lists under each filter.
// `sync_all_accounts`: re-reads every wallet's token accounts from the network; answers null, or
// "N of M wallets could not be synchronized: " and the first failure when wallets failed.
// `sync_wallet_accounts` (walletId): the same for one wallet, as its accounts page reads them;
//     answers null, or why they could not be read ("wallet not found: ID" for no such wallet, a
//     long ID shown as its length).
// `pending_sends_of_wallet` (walletId): the sends other than transfers signed by the wallet whose
//     outcome is not known yet, to the session's cluster, oldest first (transaction::to_json);
//     "wallet not found: ID" for no such wallet.
// `create_account` (input): the wallet's associated token account for a mint, created on chain
//     and recorded; progress on "account-create-progress".
// `freeze_account` / `thaw_account` (walletId, tokenAccount, mint): the wallet acting as freeze
//     authority; progress on "account-freeze-progress"; answers the signature.
// `account_transfer_tokens` (input): a token transfer, logged; progress on
//     "account-transfer-progress"; answers {"signature": ...}.
//
// Failures after the main effect (re-synchronization, the log row) are "warning: " lines on
// standard error and never fail the command.

#include "command/command.h"
#include "domains/account/inputs.h"

namespace pelmor::account {

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec GET_ACCOUNTS_ARGS[] = {
    {"walletId", ArgType::Text},
    {"filter", ArgType::OptionalText},
    {"offset", ArgType::OptionalU32},
    {"limit", ArgType::OptionalU32},
    {"search", ArgType::OptionalText},
};
inline constexpr command::ArgSpec ROW_WINDOW_ARGS[] = {
    {"offset", ArgType::OptionalU32},
    {"limit", ArgType::OptionalU32},
};
inline constexpr command::ArgSpec WALLET_ID_ARGS[] = {{"walletId", ArgType::Text}};
inline constexpr command::ArgSpec CREATE_ACCOUNT_ARGS[] = {{"input", CREATE_ATA_INPUT_ARGUMENT}};
inline constexpr command::ArgSpec FREEZE_THAW_ARGS[] = {
    {"walletId", ArgType::Text},
    {"tokenAccount", ArgType::Text},
    {"mint", ArgType::Text},
};
inline constexpr command::ArgSpec TRANSFER_TOKENS_ARGS[] = {{"input", TOKEN_TRANSFER_INPUT_ARGUMENT}};

[[nodiscard]] command::CommandResult get_accounts_command(const command::Call<GET_ACCOUNTS_ARGS>& call);
[[nodiscard]] command::CommandResult get_accounts_of_every_wallet_command(const command::Call<ROW_WINDOW_ARGS>& call);
[[nodiscard]] command::CommandResult count_accounts_of_every_wallet_command(const command::Call<command::NO_ARGS>& call);
[[nodiscard]] command::CommandResult get_account_counts_command(const command::Call<WALLET_ID_ARGS>& call);
[[nodiscard]] command::CommandResult sync_all_accounts_command(const command::Call<command::NO_ARGS>& call);
[[nodiscard]] command::CommandResult sync_wallet_accounts_command(const command::Call<WALLET_ID_ARGS>& call);
[[nodiscard]] command::CommandResult pending_sends_of_wallet_command(const command::Call<WALLET_ID_ARGS>& call);
[[nodiscard]] command::CommandResult create_account_command(const command::Call<CREATE_ACCOUNT_ARGS>& call);
[[nodiscard]] command::CommandResult freeze_account_command(const command::Call<FREEZE_THAW_ARGS>& call);
[[nodiscard]] command::CommandResult thaw_account_command(const command::Call<FREEZE_THAW_ARGS>& call);
[[nodiscard]] command::CommandResult account_transfer_tokens_command(const command::Call<TRANSFER_TOKENS_ARGS>& call);

}  // namespace pelmor::account
