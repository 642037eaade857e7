#pragma once
// The error types of the domains: closed sets of variants with fixed display texts.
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

// A background task that failed (threw) or was cancelled; displays the runtime's text.
struct JoinError {
    std::string text;
    [[nodiscard]] const std::string& display() const { return text; }
};

namespace error_detail {

// A variant that wraps another error and shows its text unchanged.
template <typename Inner, typename Tag>
struct Wrapped {
    Inner inner;
    [[nodiscard]] std::string display() const { return std::string(inner.display()); }
};

// A variant that carries a text shown behind a fixed prefix.
template <typename Tag>
struct Prefixed {
    std::string text;
    [[nodiscard]] std::string display() const { return std::string(Tag::prefix) + text; }
};

struct WalletNotFoundTag { static constexpr std::string_view prefix = "Wallet not found: "; };
struct InternalTag { static constexpr std::string_view prefix = "Internal error: "; };
struct UnsealFailureTag { static constexpr std::string_view prefix = "Unseal failure: "; };
struct OtherTag { static constexpr std::string_view prefix = ""; };
struct WalletBoxNotFoundTag { static constexpr std::string_view prefix = "Wallet Box not found: "; };
struct DatabaseTag { static constexpr std::string_view prefix = "Database error: "; };
struct MintNotFoundTag { static constexpr std::string_view prefix = "Mint not found: "; };
struct NotFoundTag { static constexpr std::string_view prefix = "Not found: "; };
struct ApiTag { static constexpr std::string_view prefix = "Ultra API error: "; };
struct SignTxTag { static constexpr std::string_view prefix = "sign tx: "; };
struct OrderMismatchTag { static constexpr std::string_view prefix = "order transaction does not match the order: "; };

struct SessionTag {};
struct WalletTag {};
struct DbTag {};
struct CryptoTag {};
struct JoinTag {};
struct SolTag {};
struct SolOrSessionTag {};
struct AccountTag {};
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

private:
    Value m_value;
};

class CryptoError;
class WalletError;
class SolError;
class AccountError;

namespace error_detail {
using SessionWrap = Wrapped<SessionError, SessionTag>;
using CryptoWrap = Wrapped<CryptoError, CryptoTag>;
using DbWrap = Wrapped<DbError, DbTag>;
using WalletWrap = Wrapped<WalletError, WalletTag>;
using SolWrap = Wrapped<SolError, SolTag>;
using AccountWrap = Wrapped<AccountError, AccountTag>;
using JoinWrap = Wrapped<JoinError, JoinTag>;
using HttpWrap = Wrapped<HttpError, HttpTag>;
using Internal = Prefixed<InternalTag>;
using Database = Prefixed<DatabaseTag>;
}  // namespace error_detail

class AuthError : public VariantError<error_detail::Prefixed<error_detail::UnsealFailureTag>> {
public:
    using UnsealFailure = error_detail::Prefixed<error_detail::UnsealFailureTag>;
    using VariantError::VariantError;
    static AuthError unseal_failure(std::string text) { return UnsealFailure{std::move(text)}; }
};

class CryptoError : public VariantError<error_detail::Prefixed<error_detail::OtherTag>> {
public:
    using Other = error_detail::Prefixed<error_detail::OtherTag>;
    using VariantError::VariantError;
    static CryptoError other(std::string text) { return Other{std::move(text)}; }
};

class WalletError : public VariantError<error_detail::SessionWrap, error_detail::DbWrap,
                                        error_detail::Prefixed<error_detail::WalletNotFoundTag>, error_detail::Internal> {
public:
    using Session = error_detail::SessionWrap;
    using Db = error_detail::DbWrap;
    using WalletNotFound = error_detail::Prefixed<error_detail::WalletNotFoundTag>;
    using Internal = error_detail::Internal;
    using VariantError::VariantError;
    static WalletError wallet_not_found(std::string text) { return WalletNotFound{std::move(text)}; }
    static WalletError internal(std::string text) { return Internal{std::move(text)}; }
};

class BoxError : public VariantError<error_detail::SessionWrap, error_detail::CryptoWrap, error_detail::DbWrap,
                                     error_detail::JoinWrap, error_detail::Prefixed<error_detail::WalletBoxNotFoundTag>> {
public:
    using Session = error_detail::SessionWrap;
    using Crypto = error_detail::CryptoWrap;
    using Db = error_detail::DbWrap;
    using Join = error_detail::JoinWrap;
    using WalletBoxNotFound = error_detail::Prefixed<error_detail::WalletBoxNotFoundTag>;
    using VariantError::VariantError;
    static BoxError wallet_box_not_found(std::string id) { return WalletBoxNotFound{std::move(id)}; }
};

class SolError : public VariantError<error_detail::SessionWrap, error_detail::WalletWrap> {
public:
    using Session = error_detail::SessionWrap;
    using Wallet = error_detail::WalletWrap;
    using VariantError::VariantError;
};

namespace error_detail {
// Either a SolError or a SessionError, shown as the inner text.
struct SolOrSession {
    std::variant<SolError, SessionError> inner;
    [[nodiscard]] std::string display() const {
        return std::visit([](const auto& e) { return std::string(e.display()); }, inner);
    }
};
}  // namespace error_detail

class AccountError
    : public VariantError<error_detail::WalletWrap, error_detail::SessionWrap, error_detail::SolWrap,
                          error_detail::SolOrSession, error_detail::CryptoWrap, error_detail::Database,
                          error_detail::DbWrap, error_detail::Prefixed<error_detail::MintNotFoundTag>,
                          error_detail::Internal> {
public:
    using SolOrSession = error_detail::SolOrSession;
    using Wallet = error_detail::WalletWrap;
    using Session = error_detail::SessionWrap;
    using Sol = error_detail::SolWrap;
    using Crypto = error_detail::CryptoWrap;
    using Database = error_detail::Database;
    using Db = error_detail::DbWrap;
    using MintNotFound = error_detail::Prefixed<error_detail::MintNotFoundTag>;
    using Internal = error_detail::Internal;
    using VariantError::VariantError;
    static AccountError sol_or_session(std::variant<SolError, SessionError> inner) {
        return SolOrSession{std::move(inner)};
    }
    static AccountError database(std::string text) { return Database{std::move(text)}; }
    static AccountError mint_not_found(std::string text) { return MintNotFound{std::move(text)}; }
    static AccountError internal(std::string text) { return Internal{std::move(text)}; }
};

class PoolError
    : public VariantError<error_detail::WalletWrap, error_detail::SessionWrap, error_detail::SolWrap,
                          error_detail::AccountWrap, error_detail::CryptoWrap, error_detail::DbWrap,
                          error_detail::Database, error_detail::Prefixed<error_detail::NotFoundTag>,
                          error_detail::Internal> {
public:
    using Wallet = error_detail::WalletWrap;
    using Session = error_detail::SessionWrap;
    using Sol = error_detail::SolWrap;
    using Account = error_detail::AccountWrap;
    using Crypto = error_detail::CryptoWrap;
    using Db = error_detail::DbWrap;
    using Database = error_detail::Database;
    using NotFound = error_detail::Prefixed<error_detail::NotFoundTag>;
    using Internal = error_detail::Internal;
    using VariantError::VariantError;
    static PoolError database(std::string text) { return Database{std::move(text)}; }
    static PoolError not_found(std::string text) { return NotFound{std::move(text)}; }
    static PoolError internal(std::string text) { return Internal{std::move(text)}; }
};

class UltraError
    : public VariantError<error_detail::WalletWrap, error_detail::HttpWrap, error_detail::Prefixed<error_detail::ApiTag>,
                          error_detail::Prefixed<error_detail::SignTxTag>,
                          error_detail::Prefixed<error_detail::OrderMismatchTag>> {
public:
    using Wallet = error_detail::WalletWrap;
    using Http = error_detail::HttpWrap;
    using Api = error_detail::Prefixed<error_detail::ApiTag>;
    // The order's transaction could not be signed with the wallet's key.
    using Sign = error_detail::Prefixed<error_detail::SignTxTag>;
    // The order's transaction, simulated before signing, does what its order does not say (or
    // could not be simulated): nothing is signed or sent.
    using Mismatch = error_detail::Prefixed<error_detail::OrderMismatchTag>;
    using VariantError::VariantError;
    static UltraError api(std::string text) { return Api{std::move(text)}; }
    static UltraError sign(std::string text) { return Sign{std::move(text)}; }
    static UltraError mismatch(std::string text) { return Mismatch{std::move(text)}; }
};

}  // namespace pelmor
