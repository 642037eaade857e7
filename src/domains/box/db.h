#pragma once
// The statements of the box domain, and the generation of a new seed phrase.
//
// Every function runs on the connection it is given (the session's shared connection), binds its
// parameters by position and answers BoxError Db with the engine's text. A box and its vault row
// are written in one transaction. Any thread may call these functions.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/box/errors.h"
#include "domains/box/records.h"
#include "platform/crypto/secret_string.h"
#include "platform/sqlite/connection.h"

namespace pelmor::box {

// Twelve words of the English list for 128 fresh bits of the system's generator, joined by
// single spaces.
[[nodiscard]] crypto::SecretString generate_seed_phrase();

}  // namespace pelmor::box

namespace pelmor::box::db {

[[nodiscard]] Result<std::vector<WalletBox>, BoxError> list_boxes(sqlite::Connection& connection);

// Writes the box row and its vault row together, or neither (a transaction of its own).
[[nodiscard]] Status<BoxError> insert_box_with_vault(sqlite::Connection& connection, const WalletBox& box,
                                                     std::string_view vault_id, const crypto::SecretString& phrase);

// The two statements of a box, for callers that write several rows in one transaction of their
// own (sqlite::run_exclusive_transaction): each runs on the connection as given, inside the
// caller's transaction when it holds one.
[[nodiscard]] Status<DbError> insert_box(sqlite::Connection& connection, const WalletBox& box);
[[nodiscard]] Status<DbError> insert_box_vault(sqlite::Connection& connection, std::string_view vault_id,
                                               std::string_view box_id, std::string_view seed_phrase);

// Changed and deleted row counts; 0 means no box has the id.
[[nodiscard]] Result<int64_t, BoxError> update_box(sqlite::Connection& connection, std::string_view id,
                                                   std::string_view title, std::string_view description);
[[nodiscard]] Result<int64_t, BoxError> delete_box(sqlite::Connection& connection, std::string_view id);

// The box's vault row (its id and phrase; `box_id` is the argument), or none.
[[nodiscard]] Result<std::optional<WalletBoxVault>, BoxError> read_box_vault(sqlite::Connection& connection,
                                                                             std::string_view box_id);

// The counts of every box, ordered by the engine's LOWER of the title.
[[nodiscard]] Result<std::vector<WalletBoxStats>, BoxError> box_stats(sqlite::Connection& connection);

}  // namespace pelmor::box::db
