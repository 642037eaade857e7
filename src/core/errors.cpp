/*
 * Builds database errors through factories that set the kind together with the message belonging
 * to it, and renders database and session errors as display text.
 */
#include "core/errors.h"

namespace pelmor {

DbError DbError::sqlite(std::string engine_message) {
    DbError error;
    error.m_kind = Kind::Sqlite;
    error.m_message = std::move(engine_message);
    return error;
}

DbError DbError::null_value() {
    DbError error;
    error.m_kind = Kind::NullValue;
    return error;
}

DbError DbError::other(std::string text) {
    DbError error;
    error.m_kind = Kind::Other;
    error.m_message = std::move(text);
    return error;
}

std::string DbError::display() const {
    switch (m_kind) {
    case Kind::Sqlite:
        return "SQLite failure: `" + m_message + "`";
    case Kind::NullValue:
        return "Null value";
    case Kind::Other:
        break;
    }
    // Reached for `Other`, whose text gets no decoration; a default-constructed error also ends
    // here and displays an empty string.
    return m_message;
}

std::string_view SessionError::display() const {
    switch (m_kind) {
    case Kind::NotUnsealed:
        return "This App hasn't been unsealed yet. ??????";
    case Kind::MutexPoisoned:
        break;
    }
    return "Mutex Poisoned";
}

}  // namespace pelmor
