#pragma once
// The statements of the configuration store over the `config` table. Keys are always bound as
// parameters: any text, the empty text included, is a key and never part of the SQL.

#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::config::db {

// The stored text of a key, or none when the key has no row.
[[nodiscard]] Result<std::optional<std::string>, DbError> read_value(sqlite::Connection& connection,
                                                                     std::string_view key);

// Inserts the key's row or replaces its value; the table keeps one row per key.
[[nodiscard]] Status<DbError> upsert_value(sqlite::Connection& connection, std::string_view key,
                                           std::string_view value);

}  // namespace pelmor::config::db
