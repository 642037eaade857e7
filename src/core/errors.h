#pragma once
// The error types of the domains: closed sets of variants with fixed display texts.
//
// Only the display text of an error ever reaches the page. A variant that wraps another error
// displays the inner text unchanged; a variant that carries a text displays its fixed prefix
// followed by the text. Each wrapping variant has a converting constructor, so `TRY` can hand
// a failure of one domain to another without ceremony. A value of the caller's inside a text (the
// id after "Wallet not found: ") is put in with `shown_value` (core/text.h), like every value that
// an error text shows.

#include <string>
#include <string_view>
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

class AuthError {
public:
    using UnsealFailure = error_detail::Prefixed<error_detail::UnsealFailureTag>;
    using Value = std::variant<UnsealFailure>;

    static AuthError unseal_failure(std::string text) { return AuthError(UnsealFailure{std::move(text)}); }

    AuthError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit AuthError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

class CryptoError {
public:
    using Other = error_detail::Prefixed<error_detail::OtherTag>;
    using Value = std::variant<Other>;

    static CryptoError other(std::string text) { return CryptoError(Other{std::move(text)}); }

    CryptoError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit CryptoError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

class WalletError {
public:
    using Session = error_detail::Wrapped<SessionError, error_detail::SessionTag>;
    using Db = error_detail::Wrapped<DbError, error_detail::DbTag>;
    using WalletNotFound = error_detail::Prefixed<error_detail::WalletNotFoundTag>;
    using Internal = error_detail::Prefixed<error_detail::InternalTag>;
    using Value = std::variant<Session, Db, WalletNotFound, Internal>;

    WalletError(SessionError inner) : m_value(Session{inner}) {}
    WalletError(DbError inner) : m_value(Db{std::move(inner)}) {}
    static WalletError wallet_not_found(std::string text) { return WalletError(WalletNotFound{std::move(text)}); }
    static WalletError internal(std::string text) { return WalletError(Internal{std::move(text)}); }

    WalletError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit WalletError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

class BoxError {
public:
    using Session = error_detail::Wrapped<SessionError, error_detail::SessionTag>;
    using Crypto = error_detail::Wrapped<CryptoError, error_detail::CryptoTag>;
    using Db = error_detail::Wrapped<DbError, error_detail::DbTag>;
    using Join = error_detail::Wrapped<JoinError, error_detail::JoinTag>;
    using WalletBoxNotFound = error_detail::Prefixed<error_detail::WalletBoxNotFoundTag>;
    using Value = std::variant<Session, Crypto, Db, Join, WalletBoxNotFound>;

    BoxError(SessionError inner) : m_value(Session{inner}) {}
    BoxError(CryptoError inner) : m_value(Crypto{std::move(inner)}) {}
    BoxError(DbError inner) : m_value(Db{std::move(inner)}) {}
    BoxError(JoinError inner) : m_value(Join{std::move(inner)}) {}
    static BoxError wallet_box_not_found(std::string id) { return BoxError(WalletBoxNotFound{std::move(id)}); }

    BoxError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit BoxError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

class SolError {
public:
    using Session = error_detail::Wrapped<SessionError, error_detail::SessionTag>;
    using Wallet = error_detail::Wrapped<WalletError, error_detail::WalletTag>;
    using Value = std::variant<Session, Wallet>;

    SolError(SessionError inner) : m_value(Session{inner}) {}
    SolError(WalletError inner) : m_value(Wallet{std::move(inner)}) {}

    SolError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    Value m_value;
};

class AccountError {
public:
    // Either a SolError or a SessionError, shown as the inner text.
    struct SolOrSession {
        std::variant<SolError, SessionError> inner;
        [[nodiscard]] std::string display() const {
            return std::visit([](const auto& e) { return std::string(e.display()); }, inner);
        }
    };
    using Wallet = error_detail::Wrapped<WalletError, error_detail::WalletTag>;
    using Session = error_detail::Wrapped<SessionError, error_detail::SessionTag>;
    using Sol = error_detail::Wrapped<SolError, error_detail::SolTag>;
    using Crypto = error_detail::Wrapped<CryptoError, error_detail::CryptoTag>;
    using Database = error_detail::Prefixed<error_detail::DatabaseTag>;
    using Db = error_detail::Wrapped<DbError, error_detail::DbTag>;
    using MintNotFound = error_detail::Prefixed<error_detail::MintNotFoundTag>;
    using Internal = error_detail::Prefixed<error_detail::InternalTag>;
    using Value = std::variant<Wallet, Session, Sol, SolOrSession, Crypto, Database, Db, MintNotFound, Internal>;

    AccountError(WalletError inner) : m_value(Wallet{std::move(inner)}) {}
    AccountError(SessionError inner) : m_value(Session{inner}) {}
    AccountError(SolError inner) : m_value(Sol{std::move(inner)}) {}
    AccountError(CryptoError inner) : m_value(Crypto{std::move(inner)}) {}
    AccountError(DbError inner) : m_value(Db{std::move(inner)}) {}
    static AccountError sol_or_session(std::variant<SolError, SessionError> inner) {
        return AccountError(SolOrSession{std::move(inner)});
    }
    static AccountError database(std::string text) { return AccountError(Database{std::move(text)}); }
    static AccountError mint_not_found(std::string text) { return AccountError(MintNotFound{std::move(text)}); }
    static AccountError internal(std::string text) { return AccountError(Internal{std::move(text)}); }

    AccountError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit AccountError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

class PoolError {
public:
    using Wallet = error_detail::Wrapped<WalletError, error_detail::WalletTag>;
    using Session = error_detail::Wrapped<SessionError, error_detail::SessionTag>;
    using Sol = error_detail::Wrapped<SolError, error_detail::SolTag>;
    using Account = error_detail::Wrapped<AccountError, error_detail::AccountTag>;
    using Crypto = error_detail::Wrapped<CryptoError, error_detail::CryptoTag>;
    using Db = error_detail::Wrapped<DbError, error_detail::DbTag>;
    using Database = error_detail::Prefixed<error_detail::DatabaseTag>;
    using NotFound = error_detail::Prefixed<error_detail::NotFoundTag>;
    using Internal = error_detail::Prefixed<error_detail::InternalTag>;
    using Value = std::variant<Wallet, Session, Sol, Account, Crypto, Db, Database, NotFound, Internal>;

    PoolError(WalletError inner) : m_value(Wallet{std::move(inner)}) {}
    PoolError(SessionError inner) : m_value(Session{inner}) {}
    PoolError(SolError inner) : m_value(Sol{std::move(inner)}) {}
    PoolError(AccountError inner) : m_value(Account{std::move(inner)}) {}
    PoolError(CryptoError inner) : m_value(Crypto{std::move(inner)}) {}
    PoolError(DbError inner) : m_value(Db{std::move(inner)}) {}
    static PoolError database(std::string text) { return PoolError(Database{std::move(text)}); }
    static PoolError not_found(std::string text) { return PoolError(NotFound{std::move(text)}); }
    static PoolError internal(std::string text) { return PoolError(Internal{std::move(text)}); }

    PoolError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit PoolError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

class UltraError {
public:
    using Wallet = error_detail::Wrapped<WalletError, error_detail::WalletTag>;
    using Http = error_detail::Wrapped<HttpError, error_detail::HttpTag>;
    using Api = error_detail::Prefixed<error_detail::ApiTag>;
    // The order's transaction could not be signed with the wallet's key.
    using Sign = error_detail::Prefixed<error_detail::SignTxTag>;
    // The order's transaction, simulated before signing, does what its order does not say (or
    // could not be simulated): nothing is signed or sent.
    using Mismatch = error_detail::Prefixed<error_detail::OrderMismatchTag>;
    using Value = std::variant<Wallet, Http, Api, Sign, Mismatch>;

    UltraError(WalletError inner) : m_value(Wallet{std::move(inner)}) {}
    UltraError(HttpError inner) : m_value(Http{std::move(inner)}) {}
    static UltraError api(std::string text) { return UltraError(Api{std::move(text)}); }
    static UltraError sign(std::string text) { return UltraError(Sign{std::move(text)}); }
    static UltraError mismatch(std::string text) { return UltraError(Mismatch{std::move(text)}); }

    UltraError() = default;
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] std::string display() const { return error_detail::display_variant(m_value); }

private:
    explicit UltraError(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

}  // namespace pelmor
