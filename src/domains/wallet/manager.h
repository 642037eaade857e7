#pragma once
// The rules of creating, importing, watching, saving and deleting wallets, over the statements of
// db.h. Each function takes the session's connection, so it never reaches the session itself.
//
// Secrets (the box's phrase, derived and imported keys) live in wiped storage while they are
// used and never reach an error text. Any thread may call these functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/wallet/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::wallet {

// A derived wallet at the box's next free account index (1 more than the largest index read from
// the paths of the box's wallets that have a vault row, or 0), from the box's own phrase.
[[nodiscard]] Result<WalletRecord, WalletError> create_derived_wallet(sqlite::Connection& connection,
                                                                     std::string_view box_id, std::string_view title,
                                                                     std::string_view description,
                                                                     WalletKeyScheme scheme);

// A Solana wallet from a base58 secret: a 32-byte secret key, or a 64-byte keypair whose public
// half is recomputed from its first 32 bytes. Stored with the path "imported".
[[nodiscard]] Result<WalletRecord, WalletError> import_wallet_with_secret(sqlite::Connection& connection,
                                                                         std::string_view box_id,
                                                                         std::string_view title,
                                                                         std::string_view description,
                                                                         std::string_view base58_secret);

// A Solana wallet known by its public key alone: a wallets row without a vault row.
[[nodiscard]] Result<WalletRecord, WalletError> create_watch_only_wallet(sqlite::Connection& connection,
                                                                        std::string_view box_id,
                                                                        std::string_view title,
                                                                        std::string_view description,
                                                                        std::string_view public_key);

// WalletNotFound(id) when no wallet has the id.
[[nodiscard]] Status<WalletError> save_wallet(sqlite::Connection& connection, std::string_view id,
                                              std::string_view title, std::string_view description);
[[nodiscard]] Status<WalletError> delete_wallet(sqlite::Connection& connection, std::string_view id);

// The wallets of boxes other than `box_id` that hold any of `public_keys` (in the keys' order,
// each key's wallets ordered by box and wallet title): a command that has just added the keys to
// the box names them in its answer. None, and one "warning: " line, when they cannot be read: the
// keys were added all the same.
[[nodiscard]] std::optional<std::vector<WalletWithBox>> wallets_of_keys_in_other_boxes(
    sqlite::Connection& connection, const std::vector<std::string>& public_keys, std::string_view box_id);

// The account index that the next derived wallet of a box gets, from the box's stored paths.
[[nodiscard]] uint64_t next_account_index(const std::vector<std::string>& derivation_paths);

}  // namespace pelmor::wallet
