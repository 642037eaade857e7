#pragma once
// Prepared statements, their positional parameters (?1, ?2, ...) and the rows they yield.
//
// A Statement belongs to one Connection and must not outlive it. A Statement (and a Row taken
// from it) is used by one thread at a time; the Connection under it may be shared. Each step
// runs under the connection's own mutex together with the read of the engine's message and of
// the change count, so another thread's statement can never answer for this one.
//
// Reads are strict: `text` wants a TEXT value, `int64` an INTEGER, `real` a REAL or INTEGER. A
// NULL where a value is required is DbError "Null value"; another type is DbError
// "Invalid column type ...". The `optional_*` reads answer none for NULL.
//
// Never log a statement's SQL with its values, or a Param: they may hold secrets.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "platform/crypto/secret_bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pelmor::sqlite {

// One value for a positional parameter. Text is held as a view: what it points to must live
// until the value is bound (a temporary in the calling expression does). Unsigned 64-bit
// integers are refused at compile time because INTEGER columns are signed: convert on purpose.
class Param {
public:
    enum class Kind { Null, Integer, Real, Text };

    Param(std::nullptr_t) {}
    Param(std::nullopt_t) {}
    Param(std::string_view text) : m_kind(Kind::Text), m_text(text) {}
    Param(const std::string& text) : m_kind(Kind::Text), m_text(text) {}
    Param(const char* text) : m_kind(Kind::Text), m_text(text) {}
    // Binds the secret's bytes as TEXT; the engine keeps its own copy only while bound.
    Param(const crypto::SecretBytes& secret)
        : m_kind(Kind::Text), m_text(reinterpret_cast<const char*>(secret.data()), secret.size()) {}
    template <std::integral I>
        requires(std::is_signed_v<I> || sizeof(I) < sizeof(int64_t))
    Param(I value) : m_kind(Kind::Integer), m_integer(static_cast<int64_t>(value)) {}
    Param(double value) : m_kind(Kind::Real), m_real(value) {}
    template <typename T>
    Param(const std::optional<T>& value) : Param(value ? Param(*value) : Param(nullptr)) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int64_t integer() const { return m_integer; }
    [[nodiscard]] double real() const { return m_real; }
    [[nodiscard]] std::string_view text() const { return m_text; }

private:
    Kind m_kind = Kind::Null;
    int64_t m_integer = 0;
    double m_real = 0;
    std::string_view m_text;
};

// The parameters of one statement, in order: the first binds ?1, the second ?2, and so on.
using Params = std::initializer_list<Param>;

// The current row of a stepped Statement. Valid until the statement steps again, is reset or
// dies. Columns count from 0.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : m_statement(statement) {}

    [[nodiscard]] int column_count() const;
    [[nodiscard]] bool is_null(int column) const;

    [[nodiscard]] Result<std::string, DbError> text(int column) const;
    [[nodiscard]] Result<int64_t, DbError> int64(int column) const;
    [[nodiscard]] Result<double, DbError> real(int column) const;
    [[nodiscard]] Result<std::optional<std::string>, DbError> optional_text(int column) const;
    [[nodiscard]] Result<std::optional<int64_t>, DbError> optional_int64(int column) const;
    // A TEXT value read straight into a wiped-on-destruction buffer (seed phrases, secret keys).
    [[nodiscard]] Result<crypto::SecretBytes, DbError> secret_text(int column) const;

private:
    // Fails unless the column exists and holds a value of the wanted type (an SQLITE_* code).
    [[nodiscard]] Status<DbError> expect_type(int column, int wanted) const;
    sqlite3_stmt* m_statement;
};

class Statement {
public:
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    ~Statement() = default;

    // Binds one parameter; `index` counts from 1 like ?1.
    [[nodiscard]] Status<DbError> bind(int index, const Param& value);
    // Binds ?1 .. ?N from the list, in order.
    [[nodiscard]] Status<DbError> bind_all(Params params);

    // Runs the statement up to its next row: true when a row is ready in `row()`, false when the
    // statement has finished (its change count is then in `changes()`).
    [[nodiscard]] Result<bool, DbError> step();
    [[nodiscard]] Row row() const { return Row(m_statement.get()); }

    // Rows inserted, updated or deleted by the last finished run (0 for a query).
    [[nodiscard]] int64_t changes() const { return m_changes; }

    // Makes the statement ready to run again; the bindings stay until rebound.
    void reset();

private:
    friend class Connection;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

    sqlite3* m_db;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
    int64_t m_changes = 0;
};

}  // namespace pelmor::sqlite
