#include "domains/auth/login.h"

#include <array>
#include <utility>

#include "core/settings.h"
#include "core/text.h"
#include "domains/auth/db.h"
#include "domains/auth/errors.h"
#include "platform/store/store_file.h"
#include "schema/migrations.h"
#include "session/global_session.h"

namespace pelmor::auth {
namespace {

using sqlite::Connection;

constexpr std::string_view DB_PATH_KEY = "db_path";
// The engine's message when the first read of a file fails because the key does not fit.
constexpr const char* WRONG_KEY_MESSAGE = "file is not a database";

// The steps both commands share up to a migrated connection. Each failure is the step's text,
// without the "Unseal failure: " the commands put in front.
Result<std::unique_ptr<Connection>> open_and_migrate(const EncryptedDatabase& database, Connection::OpenMode mode) {
    auto connection = database.connect(mode);
    if (!connection)
        return fail_text("failed to get connection: " + connection.error().display());
    auto migrated = schema::run_migrations(**connection);
    if (!migrated)
        return fail_text("migration error: " + migrated.error().display());
    return std::move(connection).value();
}

std::string lookup_error_text(const db::LookupError& error) {
    switch (error.stage) {
    case db::LookupStage::Query:
        return "rpc lookup error: " + error.error.display();
    case db::LookupStage::Row:
        return "rpc row error: " + error.error.display();
    case db::LookupStage::Decode:
        break;
    }
    return "rpc decode error: " + error.error.display();
}

// Without a key the engine reads and writes the file in the clear, seed phrases and secret keys
// included: creating or unsealing with an empty key is refused before anything is opened.
Status<Error> require_key(std::string_view encryption_key) {
    if (encryption_key.empty())
        return fail_text("encryption key must not be empty");
    return {};
}

Status<Error> init_steps(const std::filesystem::path& data_dir, std::string_view encryption_key,
                         std::string_view cluster) {
    std::string path = TRY(read_db_path(data_dir));
    std::string rpc_url = TRY(rpc_url_for_cluster(cluster));
    TRY(require_key(encryption_key));
    EncryptedDatabase database = TRY(open_encrypted_database(std::move(path), encryption_key));
    std::unique_ptr<Connection> connection = TRY(open_and_migrate(database, Connection::OpenMode::ReadWriteCreate));
    // Each insert commits on its own: when the second fails, the first row stays.
    if (auto status = db::put_plain_setting(*connection, "cluster", cluster); !status)
        return fail_text("insert(cluster) error: " + status.error().display());
    if (auto status = db::put_plain_setting(*connection, "rpc_url", rpc_url); !status)
        return fail_text("insert(rpc_url) error: " + status.error().display());
    session::set_session_rpc_url(std::move(rpc_url));
    // The connection closes here; the page unseals with the same key next.
    return {};
}

Status<Error> unseal_steps(const std::filesystem::path& data_dir, std::string_view encryption_key) {
    std::string path = TRY(read_db_path(data_dir));
    TRY(require_key(encryption_key));
    EncryptedDatabase database = TRY(open_encrypted_database(std::move(path), encryption_key));
    std::unique_ptr<Connection> connection = TRY(open_and_migrate(database, Connection::OpenMode::ReadWriteCreate));
    auto rpc_url = db::read_rpc_url(*connection);
    if (!rpc_url)
        return fail_text(lookup_error_text(rpc_url.error()));
    // RPC URL first, then the connection, each under its own session lock.
    if (rpc_url.value())
        session::set_session_rpc_url(std::move(*rpc_url.value()));
    session::set_session_connection(std::move(connection));
    return {};
}

Status<Error> verify_steps(const std::filesystem::path& data_dir, std::string_view password) {
    std::string path = TRY(read_db_path(data_dir));
    EncryptedDatabase database = TRY(open_encrypted_database(std::move(path), password));
    // No database of ours has an empty key (creating and unsealing refuse one), and the engine
    // would read the file unencrypted with it: an empty password is a password that does not
    // open the file, and answers as one, without the file being opened.
    if (password.empty())
        return fail_text("migration error: " + DbError::sqlite(WRONG_KEY_MESSAGE).display());
    // Never creates a file: a path naming none fails at the connection.
    TRY(open_and_migrate(database, Connection::OpenMode::ReadWriteExisting));
    return {};
}

Status<AuthError> as_unseal_failure(Status<Error> status) {
    if (!status)
        return fail(AuthError::unseal_failure(std::move(status).error().message));
    return {};
}

}  // namespace

Result<std::string> read_db_path(const std::filesystem::path& data_dir) {
    auto store = store::StoreFile::load(store::store_file_path(data_dir));
    if (!store)
        return fail_text("store open error: " + store.error().display());
    std::optional<nlohmann::json> value = store->get(DB_PATH_KEY);
    if (!value)
        return fail_text("db_path not found in store");
    if (!value->is_string())
        return fail_text("db_path must be a string");
    std::string path = value->get<std::string>();
    if (path.empty())
        return fail_text("db_path is empty");
    return path;
}

Result<std::string> rpc_url_for_cluster(std::string_view name) {
    std::string cluster = ascii_lower(trim_unicode(name));
    using Endpoint = std::string (*)();
    const std::array<std::pair<std::string_view, Endpoint>, 4> clusters = {{
        {"devnet", settings::rpc_devnet},
        {"testnet", settings::rpc_testnet},
        {"mainnet", settings::rpc_mainnet},
        {"mainnet-beta", settings::rpc_mainnet},
    }};
    for (const auto& [known, endpoint] : clusters) {
        if (cluster == known)
            return endpoint();
    }
    return fail_text("invalid cluster " + shown_value(cluster, Quote::Single) + ", expected mainnet|testnet|devnet");
}

Result<std::unique_ptr<Connection>, DbError> EncryptedDatabase::connect(Connection::OpenMode mode) const {
    return Connection::open_encrypted(m_path, mode, m_key.span());
}

Result<EncryptedDatabase> open_encrypted_database(std::string path, std::string_view key) {
    // The engine reads the path up to its first NUL, which would name another file.
    if (path.find('\0') != std::string::npos)
        return fail_text("failed to open encrypted db: database path contains a NUL character");
    crypto::SecretBytes key_bytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    return EncryptedDatabase(std::move(path), std::move(key_bytes));
}

Status<AuthError> db_init_with_encryption_key(const std::filesystem::path& data_dir, std::string_view encryption_key,
                                              std::string_view cluster) {
    return as_unseal_failure(init_steps(data_dir, encryption_key, cluster));
}

Status<AuthError> unseal_database_with_encryption_key(const std::filesystem::path& data_dir,
                                                      std::string_view encryption_key) {
    return as_unseal_failure(unseal_steps(data_dir, encryption_key));
}

Status<AuthError> verify_database_password(const std::filesystem::path& data_dir, std::string_view password) {
    return as_unseal_failure(verify_steps(data_dir, password));
}

}  // namespace pelmor::auth
