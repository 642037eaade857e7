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

namespace pelmor::account {

[[nodiscard]] command::CommandResult get_accounts_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult get_accounts_of_every_wallet_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult count_accounts_of_every_wallet_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult get_account_counts_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult sync_all_accounts_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult sync_wallet_accounts_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult create_account_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult freeze_account_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult thaw_account_command(const command::CommandCall& call);
[[nodiscard]] command::CommandResult account_transfer_tokens_command(const command::CommandCall& call);

}  // namespace pelmor::account
