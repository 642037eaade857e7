#pragma once
// The statements of creating and unsealing: the plain-text `cluster` and `rpc_url` settings of
// the `config` table (not JSON, unlike the configuration store's values).

#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::auth::db {

// Writes one setting as plain text, replacing an earlier row of that key.
[[nodiscard]] Status<DbError> put_plain_setting(sqlite::Connection& connection, std::string_view key,
                                                std::string_view value);

// Which part of reading the `rpc_url` row failed: the callers name each in their text.
enum class LookupStage { Query, Row, Decode };

struct LookupError {
    LookupStage stage = LookupStage::Query;
    DbError error;
};

// The `rpc_url` row's text, or none when there is no such row.
[[nodiscard]] Result<std::optional<std::string>, LookupError> read_rpc_url(sqlite::Connection& connection);

}  // namespace pelmor::auth::db
