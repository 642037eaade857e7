/*
 * Runs the login steps' `config` statements on a connection the caller has already opened and
 * migrated.
 */
#include "domains/auth/db.h"

namespace pelmor::auth::db {

Status<DbError> put_plain_setting(sqlite::Connection& connection, std::string_view key, std::string_view value) {
    // Bound parameters keep quotes in a value from changing the SQL.
    TRY(connection.execute("INSERT OR REPLACE INTO config (key, value) VALUES (?1, ?2)", {key, value}));
    return {};
}

Result<std::optional<std::string>, LookupError> read_rpc_url(sqlite::Connection& connection) {
    auto statement = connection.prepare("SELECT value FROM config WHERE key='rpc_url' LIMIT 1");
    if (!statement)
        return fail(LookupError{LookupStage::Query, std::move(statement).error()});
    auto has_row = statement->step();
    if (!has_row)
        return fail(LookupError{LookupStage::Row, std::move(has_row).error()});
    // A missing row is a success: unsealing then leaves the session's RPC URL as it was.
    if (!has_row.value())
        return std::optional<std::string>();
    auto url = statement->row().text(0);
    // A row that cannot be read as text fails, rather than passing for a missing one.
    if (!url)
        return fail(LookupError{LookupStage::Decode, std::move(url).error()});
    return std::optional<std::string>(std::move(url).value());
}

}  // namespace pelmor::auth::db
