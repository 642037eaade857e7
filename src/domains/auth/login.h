#pragma once
// Creating and unsealing the encrypted database, and the password check that reopens it.
//
// The database file is the one named under `db_path` in the data folder's store.json. Its key is
// the user's text, used byte for byte (no trimming): the engine derives the cipher key from it.
// No function here keeps the key: a copy lives in an EncryptedDatabase (wiped when it dies) and,
// after unsealing, inside the engine's open connection only. Key texts never reach an error.
//
// Every failure of the commands is AuthError UnsealFailure, "Unseal failure: " followed by the
// failing step's text. The session is touched only at the very end of a successful command.
// Any thread may call these functions.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/auth/errors.h"
#include "platform/crypto/secret_bytes.h"
#include "platform/sqlite/connection.h"

namespace pelmor::auth {

// The database path kept under `db_path` in store.json of `data_dir`: a non-empty JSON string,
// unchanged. Failure texts: "store open error: ...", "db_path not found in store",
// "db_path is empty", "db_path must be a string".
[[nodiscard]] Result<std::string> read_db_path(const std::filesystem::path& data_dir);

// The public RPC endpoint of a cluster name (trimmed, ASCII lower-cased): devnet, testnet,
// mainnet or mainnet-beta, from the settings. Otherwise "invalid cluster 'NAME', expected
// mainnet|testnet|devnet".
[[nodiscard]] Result<std::string> rpc_url_for_cluster(std::string_view name);

// A database file and its key, ready to be connected to. Holds a wiped-on-destruction copy of
// the key; the file is not touched until `connect`.
class EncryptedDatabase {
public:
    // Opens the file (creating it in ReadWriteCreate mode) with the cipher aes256cbc and the
    // key. The first read of a file with another key fails with "file is not a database".
    [[nodiscard]] Result<std::unique_ptr<sqlite::Connection>, DbError> connect(
        sqlite::Connection::OpenMode mode) const;

private:
    friend Result<EncryptedDatabase> open_encrypted_database(std::string path, std::string_view key);
    EncryptedDatabase(std::string path, crypto::SecretBytes key) : m_path(std::move(path)), m_key(std::move(key)) {}
    std::string m_path;
    crypto::SecretBytes m_key;
};

// Prepares the database at `path` with `key` (":memory:" gives an in-memory database, which
// takes no key). Fails with "failed to open encrypted db: ..." when the path cannot name a file.
[[nodiscard]] Result<EncryptedDatabase> open_encrypted_database(std::string path, std::string_view key);

// The command `db_init_with_encryption_key_cmd`: creates (or reopens) the file, migrates it,
// writes the `cluster` text as given and the resolved `rpc_url`, sets the session's RPC URL and
// closes the file. An empty key is refused before any file is opened: the engine would write
// every key of the user in the clear.
[[nodiscard]] Status<AuthError> db_init_with_encryption_key(const std::filesystem::path& data_dir,
                                                            std::string_view encryption_key, std::string_view cluster);

// The command `unseal_database_with_encryption_key`: opens and migrates the file, takes its
// `rpc_url` row (when there is one) as the session's RPC URL and installs the connection in
// the session, replacing an earlier one. An empty key is refused, as at creation, before the
// file is opened: the engine would open or create the file unencrypted.
[[nodiscard]] Status<AuthError> unseal_database_with_encryption_key(const std::filesystem::path& data_dir,
                                                                    std::string_view encryption_key);

// Proves that `password` is the key of the database file named in store.json, the way
// unsealing reads it (migrations included), on a connection of its own that is closed before
// returning. Opens an existing file only, never creates one, and leaves the session alone.
// A wrong password, the empty one included, answers "Unseal failure: migration error: SQLite
// failure: `file is not a database`".
[[nodiscard]] Status<AuthError> verify_database_password(const std::filesystem::path& data_dir,
                                                         std::string_view password);

}  // namespace pelmor::auth
