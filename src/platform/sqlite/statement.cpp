#include "platform/sqlite/statement.h"

#include <sqlite3.h>

#include "platform/sqlite/busy_wait.h"
#include "platform/sqlite/db_mutex.h"

namespace pelmor::sqlite {
namespace {

std::string_view type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "Integer";
    case SQLITE_FLOAT:
        return "Real";
    case SQLITE_TEXT:
        return "Text";
    case SQLITE_BLOB:
        return "Blob";
    default:
        return "Null";
    }
}

std::string_view column_bytes_view(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int size = sqlite3_column_bytes(statement, column);
    return text == nullptr ? std::string_view() : std::string_view(text, static_cast<size_t>(size));
}

}  // namespace

int Row::column_count() const { return sqlite3_column_count(m_statement); }

bool Row::is_null(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

Status<DbError> Row::expect_type(int column, int wanted) const {
    if (column < 0 || column >= column_count())
        return fail(DbError::other("Invalid column index: " + std::to_string(column)));
    int type = sqlite3_column_type(m_statement, column);
    if (type == SQLITE_NULL)
        return fail(DbError::null_value());
    // A REAL column may be read from an INTEGER value; nothing else converts.
    if (type == wanted || (wanted == SQLITE_FLOAT && type == SQLITE_INTEGER))
        return {};
    const char* name = sqlite3_column_name(m_statement, column);
    return fail(DbError::other("Invalid column type " + std::string(type_name(type)) + " at index: " +
                               std::to_string(column) + ", name: " + (name != nullptr ? name : "")));
}

Result<std::string, DbError> Row::text(int column) const {
    TRY(expect_type(column, SQLITE_TEXT));
    return std::string(column_bytes_view(m_statement, column));
}

Result<int64_t, DbError> Row::int64(int column) const {
    TRY(expect_type(column, SQLITE_INTEGER));
    return static_cast<int64_t>(sqlite3_column_int64(m_statement, column));
}

Result<double, DbError> Row::real(int column) const {
    TRY(expect_type(column, SQLITE_FLOAT));
    return sqlite3_column_double(m_statement, column);
}

Result<std::optional<std::string>, DbError> Row::optional_text(int column) const {
    if (column >= 0 && column < column_count() && is_null(column))
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(text(column)));
}

Result<std::optional<int64_t>, DbError> Row::optional_int64(int column) const {
    if (column >= 0 && column < column_count() && is_null(column))
        return std::optional<int64_t>();
    return std::optional<int64_t>(TRY(int64(column)));
}

Result<crypto::SecretBytes, DbError> Row::secret_text(int column) const {
    TRY(expect_type(column, SQLITE_TEXT));
    std::string_view bytes = column_bytes_view(m_statement, column);
    return crypto::SecretBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Status<DbError> Statement::bind(int index, const Param& value) {
    sqlite3_stmt* statement = m_statement.get();
    detail::DbMutexLock lock(m_db);
    int rc = SQLITE_OK;
    switch (value.kind()) {
    case Param::Kind::Null:
        rc = sqlite3_bind_null(statement, index);
        break;
    case Param::Kind::Integer:
        rc = sqlite3_bind_int64(statement, index, value.integer());
        break;
    case Param::Kind::Real:
        rc = sqlite3_bind_double(statement, index, value.real());
        break;
    case Param::Kind::Text: {
        std::string_view text = value.text();
        // SQLITE_TRANSIENT: the engine copies the text, so the view may die after this call.
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        return fail(DbError::sqlite(sqlite3_errmsg(m_db)));
    return {};
}

Status<DbError> Statement::bind_all(Params params) {
    int index = 1;
    for (const Param& param : params)
        TRY(bind(index++, param));
    return {};
}

Result<bool, DbError> Statement::step() {
    sqlite3_stmt* statement = m_statement.get();
    detail::BusyRetry retry;
    for (;;) {
        {
            detail::DbMutexLock lock(m_db);
            int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW)
                return true;
            if (rc == SQLITE_DONE) {
                // sqlite3_changes counts the connection's last INSERT, UPDATE or DELETE; a query would
                // otherwise report the count of whatever statement ran before it.
                m_changes = sqlite3_stmt_readonly(statement) ? 0 : sqlite3_changes64(m_db);
                return false;
            }
            // Outside an explicit transaction, a statement that met a busy lock changed nothing
            // (the engine rolled its work back) and may simply run again (busy_wait.h says why
            // the engine did not wait itself).
            const bool again = sqlite3_get_autocommit(m_db) != 0 && retry.worth_another_try(m_db);
            DbError error = DbError::sqlite(sqlite3_errmsg(m_db));
            // Ends the failed run (releasing its locks) so the statement can be reset and run again.
            sqlite3_reset(statement);
            if (!again)
                return fail(std::move(error));
        }
        retry.pause();
    }
}

void Statement::reset() {
    m_changes = 0;
    sqlite3_reset(m_statement.get());
}

}  // namespace pelmor::sqlite
