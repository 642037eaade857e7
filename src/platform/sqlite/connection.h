#pragma once
// A connection to one database file of the encrypting SQLite engine.
//
// The engine runs in its serialised threading mode, so one Connection may be used from any
// number of threads at once. The session shares it as `SharedConnection`: it closes when the
// last holder lets go.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"

struct sqlite3;

namespace pelmor::sqlite {

class Connection {
public:
    enum class OpenMode { ReadWriteCreate, ReadWriteExisting };

    // Opens (or creates) a database file. The file is not read until the first statement runs.
    [[nodiscard]] static Result<std::unique_ptr<Connection>, DbError> open(const std::filesystem::path& path,
                                                                          OpenMode mode);
    // A private in-memory database, for tests and scratch work.
    [[nodiscard]] static Result<std::unique_ptr<Connection>, DbError> open_in_memory();

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or more statements without parameters or results.
    [[nodiscard]] Status<DbError> execute(std::string_view sql);

    // The raw handle, for the statement layer of this folder only.
    [[nodiscard]] sqlite3* handle() const { return m_db; }

    // The engine's message for the last failure, read under the connection's own mutex so that
    // another thread's statement cannot answer for ours.
    [[nodiscard]] DbError last_error() const;

private:
    explicit Connection(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

using SharedConnection = std::shared_ptr<Connection>;

}  // namespace pelmor::sqlite
