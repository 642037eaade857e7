/*
 * Runs parameterized SQL over the `mints` table and turns its rows into structs, with SQLite
 * failures passed up to the caller as DbError. The two listings read columns by position, so a
 * SELECT and its row reader must change together. They treat decimals beyond a byte differently:
 * the mint list wraps them, the export refuses them. Changes that match no row are successes with
 * a count of 0, and the two existence checks share one helper.
 */
#include "domains/token/db.h"

#include <string>

namespace pelmor::token::db {
namespace {

// Only the presence of a row matters: the selected constant is read and then dropped, so `sql`
// must select an integer first and take one parameter.
Result<bool, DbError> exists(sqlite::Connection& connection, std::string_view sql, std::string_view value) {
    auto found = TRY(connection.query_optional(sql, {value}, [](const sqlite::Row& row) { return row.int64(0); }));
    return found.has_value();
}

}  // namespace

Result<std::vector<MintWithSupply>, DbError> list_mints(sqlite::Connection& connection, const RowWindow& window) {
    const auto read_row = [](const sqlite::Row& row) -> Result<MintWithSupply, DbError> {
        MintWithSupply mint;
        mint.id = TRY(row.text(0));
        mint.symbol = TRY(row.text(1));
        mint.address = TRY(row.text(2));
        // Keeps the low 8 bits, so a stored 262 is listed as 6 rather than failing the whole list.
        mint.decimals = static_cast<uint8_t>(TRY(row.int64(3)) & 0xFF);
        return mint;
    };
    if (window.offset == 0 && !window.limit)
        return connection.query_all("SELECT id, symbol, address, decimals FROM mints ORDER BY LOWER(symbol)", {}, read_row);
    // Equal symbols in the order of the table, as the whole list has them, so that no window
    // repeats or skips a row another window holds.
    const int64_t limit = window.limit ? static_cast<int64_t>(*window.limit) : -1;
    // SQLite takes OFFSET only after a LIMIT, and a negative LIMIT means no bound: offset 3
    // without a limit binds -1 and 3 and runs to the end. Each window is its own statement, so
    // rows added or removed between two calls shift the later window.
    return connection.query_all(
        "SELECT id, symbol, address, decimals FROM mints ORDER BY LOWER(symbol), rowid LIMIT ?1 OFFSET ?2",
        {limit, static_cast<int64_t>(window.offset)}, read_row);
}

Status<DbError> insert_mint(sqlite::Connection& connection, std::string_view id, std::string_view symbol,
                            std::string_view address, uint8_t decimals) {
    TRY(connection.execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?3, ?4)",
                           {id, symbol, address, decimals}));
    return {};
}

// The numbered parameters let `id` be bound first though it stands last in the SQL. An unknown id
// changes nothing and answers 0, which the caller has to check.
Result<int64_t, DbError> update_mint(sqlite::Connection& connection, std::string_view id, std::string_view symbol,
                                     std::string_view address, uint8_t decimals) {
    return connection.execute("UPDATE mints SET symbol = ?2, address = ?3, decimals = ?4 WHERE id = ?1",
                              {id, symbol, address, decimals});
}

Result<int64_t, DbError> delete_mint(sqlite::Connection& connection, std::string_view id) {
    return connection.execute("DELETE FROM mints WHERE id = ?1", {id});
}

Result<std::vector<MintExportRow>, DbError> list_export_rows(sqlite::Connection& connection) {
    return connection.query_all("SELECT symbol, address, decimals FROM mints ORDER BY symbol", {},
                                [](const sqlite::Row& row) -> Result<MintExportRow, DbError> {
                                    MintExportRow entry;
                                    entry.symbol = TRY(row.text(0));
                                    entry.address = TRY(row.text(1));
                                    // Kept at full width until the range check, since narrowing
                                    // first would turn 262 into 6 and hide it.
                                    const int64_t decimals = TRY(row.int64(2));
                                    // Only a hand-edited file can hold more; the file format
                                    // has no room for it.
                                    if (decimals < 0 || decimals > 255)
                                        return fail(DbError::other("Integer " + std::to_string(decimals) +
                                                                   " is out of range at index 2"));
                                    entry.decimals = static_cast<uint8_t>(decimals);
                                    return entry;
                                });
}

Result<bool, DbError> symbol_exists(sqlite::Connection& connection, std::string_view symbol) {
    return exists(connection, "SELECT 1 FROM mints WHERE symbol = ?1 LIMIT 1", symbol);
}

Result<bool, DbError> address_exists(sqlite::Connection& connection, std::string_view address) {
    return exists(connection, "SELECT 1 FROM mints WHERE address = ?1 LIMIT 1", address);
}

}  // namespace pelmor::token::db
