/*
 * Reads and writes single rows of the `config` table for ConfigManager, which turns the text into
 * JSON and back. The upsert relies on `key` being unique: SQLite rejects an ON CONFLICT target
 * that no unique constraint or index matches.
 */
#include "domains/config/db.h"

namespace pelmor::config::db {

Result<std::optional<std::string>, DbError> read_value(sqlite::Connection& connection, std::string_view key) {
    return connection.query_optional("SELECT value FROM config WHERE key = ?1 LIMIT 1", {key},
                                      [](const sqlite::Row& row) { return row.text(0); });
}

Status<DbError> upsert_value(sqlite::Connection& connection, std::string_view key, std::string_view value) {
    TRY(connection.execute("INSERT INTO config (key, value)\n"
                           "VALUES (?1, ?2)\n"
                           "ON CONFLICT(key) DO UPDATE SET\n"
                           "value = excluded.value",
                           {key, value}));
    return {};
}

}  // namespace pelmor::config::db
