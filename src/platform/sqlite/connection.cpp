#include "platform/sqlite/connection.h"

#include <sqlite3.h>

namespace pelmor::sqlite {
namespace {

// Opens with the given flags; on failure returns the engine's message and closes the handle
// (sqlite3_open_v2 allocates one even when it fails).
Result<sqlite3*, DbError> open_raw(const char* filename, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(filename, &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(DbError::sqlite(std::move(message)));
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

}  // namespace

Result<std::unique_ptr<Connection>, DbError> Connection::open(const std::filesystem::path& path, OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = TRY(open_raw(path.c_str(), flags));
    return std::unique_ptr<Connection>(new Connection(db));
}

Result<std::unique_ptr<Connection>, DbError> Connection::open_in_memory() {
    sqlite3* db = TRY(open_raw(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() { sqlite3_close_v2(m_db); }

Status<DbError> Connection::execute(std::string_view sql) {
    std::string text(sql);
    sqlite3_mutex* mutex = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(mutex);
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
    DbError error = rc == SQLITE_OK ? DbError() : DbError::sqlite(sqlite3_errmsg(m_db));
    sqlite3_mutex_leave(mutex);
    if (rc != SQLITE_OK)
        return fail(std::move(error));
    return {};
}

DbError Connection::last_error() const {
    sqlite3_mutex* mutex = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(mutex);
    DbError error = DbError::sqlite(sqlite3_errmsg(m_db));
    sqlite3_mutex_leave(mutex);
    return error;
}

}  // namespace pelmor::sqlite
