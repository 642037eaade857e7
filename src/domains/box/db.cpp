/*
 * Runs the SQL for boxes and their vault rows, and makes the phrase a new box gets. Values are
 * bound by position and columns read by index, so a statement and the function using it must
 * change together. The two row inserts answer DbError so that they fit inside a transaction body;
 * the functions around them pass such an error on as BoxError.
 */
#include "domains/box/db.h"

#include <algorithm>
#include <cstdlib>

#include "domains/box/errors.h"
#include "domains/keys/bip39.h"
#include "platform/crypto/random.h"
#include "platform/sqlite/exclusive_transaction.h"

namespace pelmor::box {
namespace {

// list_boxes reads these columns as 0, 1 and 2. With no ORDER BY, callers can't rely on the order
// of the boxes.
constexpr std::string_view SELECT_BOXES = "SELECT id, title, description FROM boxes;";
constexpr std::string_view INSERT_BOX = "INSERT INTO boxes (id, title, description) VALUES (?1, ?2, ?3);";
constexpr std::string_view INSERT_VAULT =
    "INSERT INTO wallet_box_vault (id, box_id, seed_phrase) VALUES (?1, ?2, ?3);";
// The id is ?1 although it stands last in the text, so update_box passes it first.
constexpr std::string_view UPDATE_BOX = "UPDATE boxes SET title = ?2, description = ?3 WHERE id = ?1;";
constexpr std::string_view DELETE_BOX = "DELETE FROM boxes WHERE id = ?1;";
constexpr std::string_view SELECT_VAULT = "SELECT id, seed_phrase FROM wallet_box_vault WHERE box_id = ?1 LIMIT 1;";
// Separate subqueries keep a box without wallets in the result with counts of 0, and stop joined
// accounts from inflating the wallet count: two wallets with three accounts each give 2 and 6.
constexpr std::string_view SELECT_STATS =
    "SELECT b.id AS box_id, "
    "(SELECT COUNT(*) FROM wallets w WHERE w.box_id = b.id) AS wallet_count, "
    "(SELECT COUNT(*) FROM accounts a JOIN wallets w2 ON a.wallet_id = w2.id WHERE w2.box_id = b.id) "
    "AS account_count, "
    "(SELECT COUNT(*) FROM accounts a JOIN wallets w2 ON a.wallet_id = w2.id WHERE w2.box_id = b.id "
    "AND a.raw_balance > 0) AS nonzero_account_count "
    "FROM boxes b ORDER BY LOWER(b.title);";

// Clamps before narrowing, since a bare cast would wrap: 4294967296 becomes 4294967295 instead of
// 0, and -1 becomes 0.
uint32_t count_of(int64_t value) {
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX));
}

}  // namespace

crypto::SecretString generate_seed_phrase() {
    // The length sets the word count: 128 bits plus 4 checksum bits make 132, and at 11 bits a
    // word that is 12 words.
    crypto::SecretBytes entropy = crypto::random_secret(16);
    auto phrase = keys::mnemonic_from_entropy(entropy.span());
    // 16 bytes are always valid entropy.
    if (!phrase)
        std::abort();
    return std::move(phrase).value();
}

namespace db {

Result<std::vector<WalletBox>, BoxError> list_boxes(sqlite::Connection& connection) {
    return TRY(connection.query_all(SELECT_BOXES, {}, [](const sqlite::Row& row) -> Result<WalletBox, DbError> {
        return WalletBox{TRY(row.text(0)), TRY(row.text(1)), TRY(row.text(2))};
    }));
}

Status<BoxError> insert_box_with_vault(sqlite::Connection& connection, const WalletBox& box,
                                       std::string_view vault_id, const crypto::SecretString& phrase) {
    // A failing TRY in the body returns from the lambda, not from this function; the outer TRY
    // then hands the error to the caller.
    TRY(sqlite::run_exclusive_transaction(connection, [&]() -> Status<DbError> {
        TRY(insert_box(connection, box));
        TRY(insert_box_vault(connection, vault_id, box.id, phrase.view()));
        return {};
    }));
    return {};
}

Status<DbError> insert_box(sqlite::Connection& connection, const WalletBox& box) {
    TRY(connection.execute(INSERT_BOX, {box.id, box.title, box.description}));
    return {};
}

Status<DbError> insert_box_vault(sqlite::Connection& connection, std::string_view vault_id, std::string_view box_id,
                                 std::string_view seed_phrase) {
    TRY(connection.execute(INSERT_VAULT, {vault_id, box_id, seed_phrase}));
    return {};
}

Result<int64_t, BoxError> update_box(sqlite::Connection& connection, std::string_view id, std::string_view title,
                                     std::string_view description) {
    // SQLite counts the rows the WHERE clause matched, so saving unchanged text still gives 1, and
    // 0 can be read as an unknown id.
    return TRY(connection.execute(UPDATE_BOX, {id, title, description}));
}

Result<int64_t, BoxError> delete_box(sqlite::Connection& connection, std::string_view id) {
    return TRY(connection.execute(DELETE_BOX, {id}));
}

Result<std::optional<WalletBoxVault>, BoxError> read_box_vault(sqlite::Connection& connection,
                                                               std::string_view box_id) {
    sqlite::Statement statement = TRY(connection.prepare(SELECT_VAULT));
    TRY(statement.bind_all({box_id}));
    // No row is an answer, not an error: the empty optional leaves it to the caller to decide what
    // a missing vault means.
    if (!TRY(statement.step()))
        return std::optional<WalletBoxVault>();
    sqlite::Row row = statement.row();
    WalletBoxVault vault;
    vault.id = TRY(row.text(0));
    vault.box_id = std::string(box_id);
    // Read as secret bytes and copied straight into a SecretString, so this function never puts
    // the phrase in a plain std::string.
    crypto::SecretBytes phrase = TRY(row.secret_text(1));
    vault.seed_phrase =
        crypto::SecretString(std::string_view(reinterpret_cast<const char*>(phrase.data()), phrase.size()));
    return std::optional<WalletBoxVault>(std::move(vault));
}

Result<std::vector<WalletBoxStats>, BoxError> box_stats(sqlite::Connection& connection) {
    return TRY(connection.query_all(SELECT_STATS, {}, [](const sqlite::Row& row) -> Result<WalletBoxStats, DbError> {
        WalletBoxStats stats;
        stats.box_id = TRY(row.text(0));
        stats.wallet_count = count_of(TRY(row.int64(1)));
        stats.account_count = count_of(TRY(row.int64(2)));
        stats.nonzero_account_count = count_of(TRY(row.int64(3)));
        return stats;
    }));
}

}  // namespace db
}  // namespace pelmor::box
