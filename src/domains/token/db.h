#pragma once
// The statements of the mint list, the `mints` table: the one place that reads and writes it.
// Texts are bound as parameters exactly as received; each function runs one statement, which
// commits by itself unless the caller's transaction holds it.
//
// Runs on the connection it is given (the session's shared connection); any thread may call it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "core/row_window.h"
#include "domains/token/mint_supply.h"
#include "platform/sqlite/connection.h"

namespace pelmor::token {

// One entry of the mint list as the mint list file holds it.
struct MintExportRow {
    std::string symbol;
    std::string address;
    uint8_t decimals = 0;
};

}  // namespace pelmor::token

namespace pelmor::token::db {

// The `mints` rows ordered by their symbols with ASCII letters folded, without supplies; the
// first row that does not read fails the list. The rows of `window` only, when it names some:
// windows of one list side by side give the whole list, equal symbols included.
[[nodiscard]] Result<std::vector<MintWithSupply>, DbError> list_mints(sqlite::Connection& connection,
                                                                      const RowWindow& window = {});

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

}  // namespace pelmor::token::db
