#pragma once
// The schema of the database file and the migrations that bring a freshly opened connection up
// to it. The schema is the file format of the whole program: a migration, once released, never
// changes; a new schema version is a new migration at the end of the table.
//
// The version is the file's `user_version`: 0 in a new file, n once migration n is committed.
// Each migration commits together with its version number inside BEGIN IMMEDIATE ... COMMIT,
// so a failed migration leaves the file at the previous version. Run `run_migrations` on a
// connection that no other thread uses yet, before handing the connection on.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::schema {

// The SQL of each migration in order: entry i takes the schema from version i to i + 1.
[[nodiscard]] std::span<const std::string_view> migrations();

// The version a file has after every migration: the number of migrations.
[[nodiscard]] int64_t current_version();

// Switches on foreign keys, reads the file's version and runs every migration the file lacks.
// A file of a newer version is refused without change ("database schema version N is newer than
// app supports (6)", as an engine failure). A wrong key fails at the version read with the
// engine's "file is not a database".
[[nodiscard]] Status<DbError> run_migrations(sqlite::Connection& connection);

// As `run_migrations`, with the migrations given (a seam for tests of failing migrations).
[[nodiscard]] Status<DbError> run_migrations(sqlite::Connection& connection,
                                             std::span<const std::string_view> migrations);

}  // namespace pelmor::schema
