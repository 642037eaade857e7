#pragma once
// The statements of the token-account domain over the `accounts` table (with `wallets` and
// `mints` for the listing). Every value is bound by position; the listing's filter only picks one
// of two fixed clauses and never reaches the SQL text.
//
// Each function runs on the connection it is given (the session's shared one) and answers the
// engine's error as DbError. Any thread may call them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/account/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::account::db {

// The ids of the wallets whose public key is exactly `public_key`, in the engine's order: one key
// may be held by wallets of several boxes.
[[nodiscard]] Result<std::vector<std::string>, DbError> find_wallet_ids(sqlite::Connection& connection,
                                                                       std::string_view public_key);

// Inserts the row of (`wallet_id`, `account.ata_address`) under the new id `row_id`, or on that
// pair's conflict replaces mint, program, balance, decimals, frozen flag and origin and refreshes
// `updated_at`, keeping id, created_at and last_seen_slot.
[[nodiscard]] Status<DbError> upsert_account(sqlite::Connection& connection, std::string_view row_id,
                                             std::string_view wallet_id, const AccountUpsert& account);

// How many rows one transaction of `upsert_accounts` writes: a few milliseconds of work, so that
// neither this process's other commands (which wait for the shared connection) nor another
// process (which waits for the file's write lock up to its busy time-out) wait long behind a
// wallet with a great many accounts.
inline constexpr size_t ACCOUNT_ROWS_PER_COMMIT = 1000;

// `upsert_account` for each of `accounts` in order, each under a new id from `new_row_id`, but a
// stored row whose mint, program, balance, decimals, frozen flag and origin are those given is
// left as it is (its `updated_at` too): a synchronization that finds nothing new writes nothing.
// In transactions of ACCOUNT_ROWS_PER_COMMIT rows with a pause between them for waiting writers.
// A row is one statement, so each row is written whole or not at all; a crash or a failure
// between two commits leaves the rows of the committed transactions, each complete, and the rest
// as they were. The first failing upsert ends the work: the rows before it are committed and its
// error is the answer. Answers how many rows were written.
[[nodiscard]] Result<size_t, DbError> upsert_changed_accounts(sqlite::Connection& connection, std::string_view wallet_id,
                                                              std::span<const AccountUpsert> accounts,
                                                              const std::function<std::string()>& new_row_id);

// Which accounts of a wallet `list_accounts` answers.
enum class AccountFilter {
    All,
    ListedMints,    // accounts whose mint is in the mint list
    UnlistedMints,  // accounts whose mint is not
};

// The page's filter word: exactly "mint" or "ata"; anything else, or none, lists everything.
[[nodiscard]] AccountFilter account_filter_from_text(const std::optional<std::string>& filter);

// The wallet's accounts ordered by the lower-cased symbol (the mint address for unlisted mints),
// then by address; only those inside `window`. With `search`, only the accounts whose symbol
// holds it (ASCII letters in either case; an unlisted mint's symbol is its address) or whose
// address or mint address begins with it, so that a choice among a great many finds one without
// reading them all; the window is then one of those.
[[nodiscard]] Result<std::vector<TokenAccountRow>, DbError> list_accounts(
    sqlite::Connection& connection, std::string_view wallet_id, AccountFilter filter, const RowWindow& window = {},
    const std::optional<std::string>& search = std::nullopt);

// The accounts of every wallet that has any, one entry a wallet (by wallet id), each wallet's rows
// as `list_accounts` orders them; only those inside `window` of that whole listing (wallet after
// wallet, by wallet id), so that a wallet's rows may be split between two windows.
[[nodiscard]] Result<std::vector<WalletAccounts>, DbError> list_accounts_of_every_wallet(sqlite::Connection& connection,
                                                                                       const RowWindow& window = {});

// How many rows `list_accounts_of_every_wallet` lists for each wallet that has any, by wallet id.
[[nodiscard]] Result<std::vector<WalletAccountCount>, DbError> count_accounts_of_every_wallet(
    sqlite::Connection& connection);

// How many rows `list_accounts` answers for each filter.
[[nodiscard]] Result<AccountCounts, DbError> count_accounts(sqlite::Connection& connection, std::string_view wallet_id);

// Sets `is_frozen` and `updated_at` in every row of the address, whatever its wallet; no
// matching row is no error.
[[nodiscard]] Status<DbError> set_frozen_flag(sqlite::Connection& connection, std::string_view ata_address,
                                              bool is_frozen);

// The public keys of every wallet, in the engine's order.
[[nodiscard]] Result<std::vector<std::string>, DbError> list_wallet_public_keys(sqlite::Connection& connection);

}  // namespace pelmor::account::db
