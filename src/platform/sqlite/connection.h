#pragma once
// A connection to one database file of the encrypting SQLite engine (SQLite3 Multiple Ciphers).
//
// The engine runs in its serialised threading mode, so one Connection may be used from any
// number of threads at once. The session shares it as `SharedConnection`: it closes when the
// last holder lets go. Statements prepared from it are used by one thread at a time and must
// not outlive it.
//
// Every failure is a DbError whose display text is "SQLite failure: `MESSAGE`" (the engine's own
// message, read under the connection's mutex), "Null value", or a text of this layer.
//
// Typical use, from a domain's db file:
//
//     int64_t changed = TRY(conn.execute("UPDATE boxes SET title = ?1 WHERE id = ?2", {title, id}));
//     auto title = TRY(conn.query_optional("SELECT title FROM boxes WHERE id = ?1", {id},
//                                          [](const sqlite::Row& row) { return row.text(0); }));
//     auto boxes = TRY(conn.query_all("SELECT id, title FROM boxes ORDER BY title", {}, read_box));
//
// where `read_box` is a `Result<Box, DbError>(const sqlite::Row&)` (a lambda with several returns
// names that type: `[](const sqlite::Row& row) -> Result<Box, DbError> { ... }`). A domain function
// returning its own error type (WalletError, BoxError...) can `TRY` these directly: the wrapping
// variant takes the DbError. `execute` answers the changed-row count, so "zero rows changed" is
// the caller's not-found case. For statements run many times, `prepare` once and
// `bind_all` / `step` / `reset` by hand. `Transaction` is for schema work only (see below).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/statement.h"

struct sqlite3;

namespace pelmor::sqlite {

class Connection {
public:
    enum class OpenMode { ReadWriteCreate, ReadWriteExisting };

    // Opens (or creates) a database file without encryption. The file is not read until the
    // first statement runs.
    [[nodiscard]] static Result<std::unique_ptr<Connection>, DbError> open(const std::filesystem::path& path,
                                                                          OpenMode mode);
    // Opens (or creates) a file encrypted with the cipher aes256cbc and the given key bytes, the
    // file format of the application. A wrong key is only noticed at the first read ("file is
    // not a database"). The path ":memory:" gives a private in-memory database, which takes no
    // key. An empty key means no encryption at all: callers that create files refuse it. The
    // cipher's key derivation reads only the first 32 bytes of the key: that is the file format.
    // The engine keeps its own copy of the key; the caller wipes `key` when it is done with it.
    [[nodiscard]] static Result<std::unique_ptr<Connection>, DbError> open_encrypted(
        const std::filesystem::path& path, OpenMode mode, std::span<const uint8_t> key);
    // A private in-memory database, for tests and scratch work.
    [[nodiscard]] static Result<std::unique_ptr<Connection>, DbError> open_in_memory();

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Compiles one statement. Text after the first statement (other than blanks and comments)
    // is refused, so that nothing in a statement's text is silently dropped.
    [[nodiscard]] Result<Statement, DbError> prepare(std::string_view sql);

    // Runs one statement with its parameters to completion and answers the number of rows it
    // inserted, updated or deleted. Rows a query yields are ignored.
    [[nodiscard]] Result<int64_t, DbError> execute(std::string_view sql, Params params = {});

    // Runs a script of statements without parameters (schema work); stops at the first failure.
    [[nodiscard]] Status<DbError> execute_batch(std::string_view sql);

    // The first row, mapped; a query without rows fails ("Query returned no rows").
    template <typename Map>
    [[nodiscard]] auto query_one(std::string_view sql, Params params, Map&& map) -> std::invoke_result_t<Map&, const Row&>;

    // The first row mapped, or none when the query yields no row.
    template <typename Map>
    [[nodiscard]] auto query_optional(std::string_view sql, Params params, Map&& map)
        -> Result<std::optional<typename std::invoke_result_t<Map&, const Row&>::ValueType>, DbError>;

    // Every row, mapped in order; the first failing row ends the query with its error.
    template <typename Map>
    [[nodiscard]] auto query_all(std::string_view sql, Params params, Map&& map)
        -> Result<std::vector<typename std::invoke_result_t<Map&, const Row&>::ValueType>, DbError>;

    // Whether a transaction is open. The engine ends one by itself after some failures (a full
    // disk, an I/O error); statements after that would each commit on their own.
    [[nodiscard]] bool in_transaction() const;

    // The raw handle, for this folder and for tests that read a file with the engine directly.
    [[nodiscard]] sqlite3* handle() const { return m_db; }

    // The engine's message for the last failure, read under the connection's own mutex so that
    // another thread's statement cannot answer for ours.
    [[nodiscard]] DbError last_error() const;

private:
    explicit Connection(sqlite3* db) : m_db(db) {}
    [[nodiscard]] Result<Statement, DbError> prepare_bound(std::string_view sql, Params params);
    sqlite3* m_db;
};

using SharedConnection = std::shared_ptr<Connection>;

// Where work that first waits on the network takes its connection once it comes to write: taken
// then and not before, so that a connection closed while it waited (the session's, at logout) is
// not written to, and the failure is the one of taking it.
using ConnectionSource = std::function<Result<SharedConnection, SessionError>()>;

// The failure of `query_one` when the query yields no row.
[[nodiscard]] DbError no_rows_error();

// A write transaction begun with BEGIN IMMEDIATE (the write lock is taken at once). It rolls
// back when it dies uncommitted, so an early `TRY` return undoes the work. Use it only on a
// connection that no other thread is using: the engine's transaction belongs to the connection,
// not to the thread, and would take in other threads' statements.
class Transaction {
public:
    [[nodiscard]] static Result<Transaction, DbError> begin_immediate(Connection& connection);

    Transaction(Transaction&& other) noexcept : m_connection(std::exchange(other.m_connection, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    // Commits; after a failed commit the destructor still rolls back.
    [[nodiscard]] Status<DbError> commit();

private:
    explicit Transaction(Connection& connection) : m_connection(&connection) {}
    Connection* m_connection;
};

template <typename Map>
auto Connection::query_one(std::string_view sql, Params params, Map&& map) -> std::invoke_result_t<Map&, const Row&> {
    Statement statement = TRY(prepare_bound(sql, params));
    if (!TRY(statement.step()))
        return fail(no_rows_error());
    return map(statement.row());
}

template <typename Map>
auto Connection::query_optional(std::string_view sql, Params params, Map&& map)
    -> Result<std::optional<typename std::invoke_result_t<Map&, const Row&>::ValueType>, DbError> {
    using Value = typename std::invoke_result_t<Map&, const Row&>::ValueType;
    Statement statement = TRY(prepare_bound(sql, params));
    if (!TRY(statement.step()))
        return std::optional<Value>();
    return std::optional<Value>(TRY(map(statement.row())));
}

template <typename Map>
auto Connection::query_all(std::string_view sql, Params params, Map&& map)
    -> Result<std::vector<typename std::invoke_result_t<Map&, const Row&>::ValueType>, DbError> {
    using Value = typename std::invoke_result_t<Map&, const Row&>::ValueType;
    Statement statement = TRY(prepare_bound(sql, params));
    std::vector<Value> rows;
    while (TRY(statement.step()))
        rows.push_back(TRY(map(statement.row())));
    return rows;
}

}  // namespace pelmor::sqlite
