#pragma once
// The rules of the token-account store: recording a token account for an owner public key,
// listing a wallet's accounts, and marking accounts frozen.
//
// Each takes the connection it reads or writes and keeps nothing afterwards; any thread may call
// them (the blocking chain work calls them from the runtime's pool). Failures are AccountError: Db
// with the engine's text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/account/errors.h"
#include "domains/account/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::account {

// Writes the row of `account` for every wallet whose public key is exactly `owner` (untrimmed):
// a key in several boxes shows its accounts under each. An owner that is no wallet of the
// database is success without writing. No transaction: a wallet deleted between the lookup and
// its insert makes that insert fail on its foreign key (Db), and the first failure ends the work.
[[nodiscard]] Status<AccountError> upsert_account_for_owner_pubkey(sqlite::Connection& connection,
                                                                   std::string_view owner,
                                                                   const AccountUpsert& account);

// The wallet's token accounts for the page's filter word ("mint", "ata", anything else: all),
// only those inside `window`, and with `search` only those it finds (db::list_accounts).
[[nodiscard]] Result<std::vector<TokenAccountRow>, AccountError> get_accounts(
    sqlite::Connection& connection, std::string_view wallet_id, const std::optional<std::string>& filter,
    const RowWindow& window = {}, const std::optional<std::string>& search = std::nullopt);

// The token accounts of every wallet that has any, in one read; only those inside `window` of the
// listing of all of them.
[[nodiscard]] Result<std::vector<WalletAccounts>, AccountError> get_accounts_of_every_wallet(
    sqlite::Connection& connection, const RowWindow& window = {});

// How many token accounts each wallet that has any lists (all of them), by wallet id.
[[nodiscard]] Result<std::vector<WalletAccountCount>, AccountError> count_accounts_of_every_wallet(
    sqlite::Connection& connection);

// How many token accounts the wallet lists under each filter.
[[nodiscard]] Result<AccountCounts, AccountError> get_account_counts(sqlite::Connection& connection,
                                                                    std::string_view wallet_id);

// Marks every row of the token account (its address trimmed of white space) frozen or thawed.
[[nodiscard]] Status<AccountError> set_account_frozen_flag(sqlite::Connection& connection,
                                                           std::string_view token_account, bool is_frozen);

}  // namespace pelmor::account
