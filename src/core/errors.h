#pragma once
// The machinery of the domains' error types, and the errors of the layers below the domains
// (the database library, the HTTP client, the session). Each domain declares its own error type
// beside its code (`domains/<domain>/errors.h`) with `VariantError`: a closed set of variants
// with fixed display texts.
//
// Only the display text of an error ever reaches the page. A variant that wraps another error
// displays the inner text unchanged; a variant that carries a text displays its fixed prefix
// followed by the text. Each wrapping variant has a converting constructor, so `TRY` can hand
// a failure of one domain to another without ceremony. A value of the caller's inside a text (the
// id after "Wallet not found: ") is put in with `shown_value` (core/text.h), like every value that
// an error text shows.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/result.h"

namespace pelmor {

// An error of the database library: "SQLite failure: `MESSAGE`", "Null value", or another
// text of the library's own.
class DbError {
public:
    enum class Kind { Sqlite, NullValue, Other };

    static DbError sqlite(std::string engine_message);
    static DbError null_value();
    static DbError other(std::string text);

    DbError() = default;
    [[nodiscard]] Kind kind() const { return m_kind; }
    // The engine's own message for `Sqlite`, the text for `Other`, empty for `NullValue`.
    [[nodiscard]] const std::string& message() const { return m_message; }
    [[nodiscard]] std::string display() const;

private:
    Kind m_kind = Kind::Other;
    std::string m_message;
};

// An error of the HTTP client; displays the client's own text.
struct HttpError {
    std::string text;
    bool timed_out = false;  // the exchange ran out of its time-out (the peer did not answer in time)
    [[nodiscard]] const std::string& display() const { return text; }
};

namespace error_detail {

// A variant that wraps another error and shows its text (and keeps its outcome) unchanged.
template <typename Inner, typename Tag>
struct Wrapped {
    Inner inner;
    [[nodiscard]] std::string display() const { return std::string(inner.display()); }
    [[nodiscard]] Outcome outcome() const { return outcome_of(inner); }
};

// A variant that carries a text shown behind a fixed prefix.
template <typename Tag>
struct Prefixed {
    std::string text;
    Outcome outcome = Outcome::Failed;
    [[nodiscard]] std::string display() const { return std::string(Tag::prefix) + text; }
};

// The variants several domains share: "Internal error: TEXT", a text as it stands.
struct InternalTag { static constexpr std::string_view prefix = "Internal error: "; };
struct OtherTag { static constexpr std::string_view prefix = ""; };

struct SessionTag {};
struct DbTag {};
struct HttpTag {};

// The alternative among `Alternatives` that wraps an `Inner`, or void when none does.
template <typename Inner, typename... Alternatives>
struct WrapperOfImpl {
    using type = void;
};
template <typename Inner, typename Tag, typename... Rest>
struct WrapperOfImpl<Inner, Wrapped<Inner, Tag>, Rest...> {
    using type = Wrapped<Inner, Tag>;
};
template <typename Inner, typename First, typename... Rest>
struct WrapperOfImpl<Inner, First, Rest...> : WrapperOfImpl<Inner, Rest...> {};
template <typename Inner, typename... Alternatives>
using WrapperOf = typename WrapperOfImpl<std::decay_t<Inner>, Alternatives...>::type;

template <typename Variant>
std::string display_variant(const Variant& value) {
    return std::visit([](const auto& alternative) { return std::string(alternative.display()); }, value);
}

}  // namespace error_detail

// What an internal failure says first, the `Internal` variants' and an exception's caught at a
// command's or a plugin call's edge alike.
inline constexpr std::string_view INTERNAL_ERROR_PREFIX = error_detail::InternalTag::prefix;

class SessionError {
public:
    enum class Kind { NotUnsealed, MutexPoisoned };

    SessionError(Kind kind = Kind::NotUnsealed) : m_kind(kind) {}
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] std::string_view display() const;

private:
    Kind m_kind;
};

// The one shape of a domain's error: a closed set of alternatives, one of them held. It is made
// from any of its alternatives, and from the inner error of each wrapping alternative (the
// converting constructor that `TRY` uses); its text is the held alternative's.
template <typename... Alternatives>
class VariantError {
public:
    using Value = std::variant<Alternatives...>;

    VariantError() = default;
    template <typename Alternative>
        requires(std::same_as<Alternative, Alternatives> || ...)
    VariantError(Alternative alternative) : m_value(std::move(alternative)) {}
    template <typename Inner>
        requires(!std::same_as<error_detail::WrapperOf<Inner, Alternatives...>, void>)
    VariantError(Inner inner) : m_value(error_detail::WrapperOf<Inner, Alternatives...>{std::move(inner)}) {}

    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }
    [[nodiscard]] Outcome outcome() const {
        return std::visit([](const auto& alternative) { return outcome_of(alternative); }, m_value);
    }

private:
    Value m_value;
};

namespace error_detail {
using SessionWrap = Wrapped<SessionError, SessionTag>;
using DbWrap = Wrapped<DbError, DbTag>;
using HttpWrap = Wrapped<HttpError, HttpTag>;
using Internal = Prefixed<InternalTag>;
}  // namespace error_detail

}  // namespace pelmor
