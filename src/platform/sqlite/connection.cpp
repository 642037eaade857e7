#include "platform/sqlite/connection.h"

#include <sqlite3.h>

#include "platform/sqlite/busy_wait.h"
#include "platform/sqlite/db_mutex.h"

namespace pelmor::sqlite {
namespace {

constexpr std::string_view MEMORY_PATH = ":memory:";

// Owns a raw handle until it is handed to a Connection.
struct RawHandle {
    sqlite3* db = nullptr;
    ~RawHandle() { sqlite3_close_v2(db); }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

DbError engine_error(sqlite3* db) {
    detail::DbMutexLock lock(db);
    return DbError::sqlite(sqlite3_errmsg(db));
}

// Opens with the given flags; on failure returns the engine's message (sqlite3_open_v2
// allocates a handle even when it fails, and RawHandle closes it).
Status<DbError> open_raw(RawHandle& handle, const std::string& filename, int flags) {
    int rc = sqlite3_open_v2(filename.c_str(), &handle.db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return fail(handle.db != nullptr ? engine_error(handle.db) : DbError::sqlite(sqlite3_errstr(rc)));
    detail::install_busy_handler(handle.db);
    return {};
}

int open_flags(Connection::OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == Connection::OpenMode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    return flags;
}

// A path with a NUL byte would be cut short by the engine and open another file.
Status<DbError> check_path(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return fail(DbError::other("database path contains a NUL character"));
    return {};
}

// Selects the cipher before the key: keying first would silently encrypt with the
// amalgamation's default cipher, another file format.
Status<DbError> apply_key(sqlite3* db, std::span<const uint8_t> key) {
    int cipher = sqlite3mc_cipher_index("aes256cbc");
    if (cipher <= 0 || sqlite3mc_config(db, "cipher", cipher) != cipher)
        return fail(DbError::other("cipher aes256cbc is not available"));
    if (sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        return fail(engine_error(db));
    return {};
}

// Foreign keys are on by the build's default already; saying so keeps the cascades working
// should that default ever change.
Status<DbError> enable_foreign_keys(sqlite3* db) {
    if (sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(engine_error(db));
    return {};
}

}  // namespace

DbError no_rows_error() { return DbError::other("Query returned no rows"); }

Result<std::unique_ptr<Connection>, DbError> Connection::open(const std::filesystem::path& path, OpenMode mode) {
    TRY(check_path(path.string()));
    RawHandle handle;
    TRY(open_raw(handle, path.string(), open_flags(mode)));
    TRY(enable_foreign_keys(handle.db));
    return std::unique_ptr<Connection>(new Connection(handle.release()));
}

Result<std::unique_ptr<Connection>, DbError> Connection::open_encrypted(const std::filesystem::path& path,
                                                                        OpenMode mode,
                                                                        std::span<const uint8_t> key) {
    TRY(check_path(path.string()));
    RawHandle handle;
    TRY(open_raw(handle, path.string(), open_flags(mode)));
    if (path.string() != MEMORY_PATH)
        TRY(apply_key(handle.db, key));
    TRY(enable_foreign_keys(handle.db));
    return std::unique_ptr<Connection>(new Connection(handle.release()));
}

Result<std::unique_ptr<Connection>, DbError> Connection::open_in_memory() {
    RawHandle handle;
    TRY(open_raw(handle, std::string(MEMORY_PATH), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    TRY(enable_foreign_keys(handle.db));
    return std::unique_ptr<Connection>(new Connection(handle.release()));
}

Connection::~Connection() { sqlite3_close_v2(m_db); }

Result<Statement, DbError> Connection::prepare(std::string_view sql) {
    detail::DbMutexLock lock(m_db);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK)
        return fail(DbError::sqlite(sqlite3_errmsg(m_db)));
    Statement statement(m_db, raw);
    if (raw == nullptr)
        return fail(DbError::other("statement is empty"));
    // What follows the first statement must compile to nothing (blanks, comments, semicolons).
    const char* end = sql.data() + sql.size();
    while (tail != nullptr && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        rc = sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &extra, &next);
        sqlite3_finalize(extra);
        if (rc != SQLITE_OK)
            return fail(DbError::sqlite(sqlite3_errmsg(m_db)));
        if (extra != nullptr)
            return fail(DbError::other("Multiple statements provided"));
        if (next == tail)
            break;
        tail = next;
    }
    return statement;
}

Result<Statement, DbError> Connection::prepare_bound(std::string_view sql, Params params) {
    Statement statement = TRY(prepare(sql));
    TRY(statement.bind_all(params));
    return statement;
}

Result<int64_t, DbError> Connection::execute(std::string_view sql, Params params) {
    Statement statement = TRY(prepare_bound(sql, params));
    while (TRY(statement.step())) {
    }
    return statement.changes();
}

Status<DbError> Connection::execute_batch(std::string_view sql) {
    std::string text(sql);
    detail::DbMutexLock lock(m_db);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(DbError::sqlite(sqlite3_errmsg(m_db)));
    return {};
}

DbError Connection::last_error() const { return engine_error(m_db); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(m_db) == 0; }

Result<Transaction, DbError> Transaction::begin_immediate(Connection& connection) {
    TRY(connection.execute_batch("BEGIN IMMEDIATE"));
    return Transaction(connection);
}

Status<DbError> Transaction::commit() {
    if (m_connection == nullptr)
        return fail(DbError::other("transaction is no longer active"));
    TRY(m_connection->execute_batch("COMMIT"));
    m_connection = nullptr;
    return {};
}

Transaction::~Transaction() {
    // Rolling back can only fail when no transaction is open any more (the engine already
    // rolled it back after an error such as a full disk); nothing is left to undo then.
    if (m_connection != nullptr)
        (void)m_connection->execute_batch("ROLLBACK");
}

}  // namespace pelmor::sqlite
