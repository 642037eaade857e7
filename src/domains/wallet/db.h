#pragma once
// The statements of the wallet domain, and `load_wallet_vault`, the one way the back end reads a
// wallet's stored secret key.
//
// Every function runs on the connection it is given (the session's shared connection), binds its
// parameters by position and answers WalletError: Db with the engine's text, or the not-found
// and key-scheme texts named below. A wallet and its vault row are written in one transaction.
// Any thread may call these functions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/wallet/records.h"
#include "platform/crypto/secret_string.h"
#include "platform/sqlite/connection.h"

namespace pelmor::wallet {

// The keys of a wallet: wallet_id copied from the argument, the stored path, public key and
// secret key, unchecked. WalletNotFound(wallet_id) when the id names no wallet or the wallet has
// no vault row (watch-only); Db with the engine's text otherwise. Other domains that sign go
// through wallet::load_signing_vault (signing.h), which takes the session's connection.
//
// The vault wipes its secret when it dies; keep it no longer than the signing needs.
[[nodiscard]] Result<WalletVault, WalletError> load_wallet_vault(sqlite::Connection& connection,
                                                                 std::string_view wallet_id);

}  // namespace pelmor::wallet

namespace pelmor::wallet::db {

// The four listings, rows in the statement's order; the first failing row fails the listing.
[[nodiscard]] Result<std::vector<WalletRecord>, WalletError> list_for_box(sqlite::Connection& connection,
                                                                          std::string_view box_id);
[[nodiscard]] Result<std::vector<WalletRecord>, WalletError> list_all(sqlite::Connection& connection);
[[nodiscard]] Result<std::vector<WalletWithBox>, WalletError> list_with_box(sqlite::Connection& connection);
[[nodiscard]] Result<std::vector<WalletWithBox>, WalletError> list_with_box_and_secret(
    sqlite::Connection& connection);
// The wallets of boxes other than `box_id` whose public key is exactly `public_key`, ordered as
// `list_with_box`: where else a key that joins the box is held.
[[nodiscard]] Result<std::vector<WalletWithBox>, WalletError> list_of_key_in_other_boxes(
    sqlite::Connection& connection, std::string_view public_key, std::string_view box_id);

// The derivation paths of the box's wallets that have a vault row, in the engine's order.
[[nodiscard]] Result<std::vector<std::string>, WalletError> derivation_paths_of_box(sqlite::Connection& connection,
                                                                                   std::string_view box_id);

// The box's seed phrase, or none when the box has no vault row.
[[nodiscard]] Result<std::optional<crypto::SecretString>, WalletError> seed_phrase_of_box(
    sqlite::Connection& connection, std::string_view box_id);

// Writes the wallet row and its vault row together, or neither (a transaction of its own).
[[nodiscard]] Status<WalletError> insert_wallet_with_vault(sqlite::Connection& connection,
                                                           const WalletRecord& wallet, std::string_view vault_id,
                                                           std::string_view derivation_path,
                                                           const crypto::SecretString& secret_key);

// The two statements of a wallet, for callers that write several rows in one transaction of
// their own (sqlite::run_exclusive_transaction): each runs on the connection as given, inside
// the caller's transaction when it holds one. A wallet row alone is a watch-only wallet.
[[nodiscard]] Status<DbError> insert_wallet(sqlite::Connection& connection, const WalletRecord& wallet);
// `secret_key` is the stored secret text (see WalletVault).
[[nodiscard]] Status<DbError> insert_wallet_vault(sqlite::Connection& connection, std::string_view vault_id,
                                                  std::string_view wallet_id, std::string_view derivation_path,
                                                  std::string_view secret_key);

// Upserts the wallet's SOL balance snapshot (id "<wallet id>:SOL", asset "SOL", 9 decimals).
[[nodiscard]] Status<DbError> upsert_sol_balance(sqlite::Connection& connection, std::string_view wallet_id,
                                                 uint64_t lamports);

// The wallet's public key, or none when no wallet has the id.
[[nodiscard]] Result<std::optional<std::string>, DbError> public_key_of(sqlite::Connection& connection,
                                                                       std::string_view wallet_id);

// Calls `visit` with the id of every wallet as the engine yields the rows; the cursor stays open
// while `visit` runs. The first failing step or read ends the walk with its error.
[[nodiscard]] Status<DbError> for_each_wallet_id(sqlite::Connection& connection,
                                                 const std::function<void(const std::string&)>& visit);

// Changed and deleted row counts; 0 means no wallet has the id.
[[nodiscard]] Result<int64_t, WalletError> update_wallet(sqlite::Connection& connection, std::string_view id,
                                                         std::string_view title, std::string_view description);
[[nodiscard]] Result<int64_t, WalletError> delete_wallet(sqlite::Connection& connection, std::string_view id);

}  // namespace pelmor::wallet::db
