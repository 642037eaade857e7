#pragma once
// The statements of the mint list over the `mints` table. Texts are bound as parameters exactly
// as received; each function runs one statement that commits by itself.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/mint/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::mint::db {

[[nodiscard]] Status<DbError> insert_mint(sqlite::Connection& connection, std::string_view id, std::string_view symbol,
                                          std::string_view address, uint8_t decimals);

// The number of rows changed (0 or 1).
[[nodiscard]] Result<int64_t, DbError> update_mint(sqlite::Connection& connection, std::string_view id,
                                                   std::string_view symbol, std::string_view address,
                                                   uint8_t decimals);
[[nodiscard]] Result<int64_t, DbError> delete_mint(sqlite::Connection& connection, std::string_view id);

// Every entry ordered by symbol in the engine's byte order (upper case before lower case).
[[nodiscard]] Result<std::vector<MintExportRow>, DbError> list_export_rows(sqlite::Connection& connection);

// Whether an entry holds exactly this symbol, or this address.
[[nodiscard]] Result<bool, DbError> symbol_exists(sqlite::Connection& connection, std::string_view symbol);
[[nodiscard]] Result<bool, DbError> address_exists(sqlite::Connection& connection, std::string_view address);

}  // namespace pelmor::mint::db
