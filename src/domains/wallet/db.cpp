/*
 * Runs the SQL behind the wallet domain, over the tables wallets, wallet_vault, wallet_box_vault
 * and wallet_balances. A read goes from a constant statement through a row reader into records;
 * readers take columns by number, so a SELECT and its reader must change together. A wallet's
 * public data and its secret key sit in two tables linked by wallet_id, and a wallet without a
 * vault row is watch-only. insert_wallet and insert_wallet_vault open no transaction themselves,
 * so insert_wallet_with_vault, or a caller with more rows to write, can group them in one.
 */
#include "domains/wallet/db.h"

#include "core/text.h"
#include "platform/sqlite/exclusive_transaction.h"

namespace pelmor::wallet {
namespace {

// The column order is the one read_wallet_record expects. Without ORDER BY the row order is
// SQLite's choice, so callers must not rely on it.
constexpr std::string_view SELECT_WALLETS_FOR_BOX =
    "SELECT id, box_id, public_key, key_scheme, title, description FROM wallets WHERE box_id = ?1";
constexpr std::string_view SELECT_ALL_WALLETS =
    "SELECT id, box_id, public_key, key_scheme, title, description FROM wallets;";
// The column order is the one read_wallet_with_box expects, with the key scheme at 5 and not at 3
// as above. The inner join drops a wallet whose box row does not exist.
constexpr std::string_view SELECT_WITH_BOX =
    "SELECT w.id, w.box_id, b.title AS box_title, w.title, w.public_key, w.key_scheme "
    "FROM wallets w JOIN boxes b ON w.box_id = b.id ORDER BY b.title, w.title";
// EXISTS only tests for a vault row, so a wallet appears once however many rows match, and the
// secret itself is not selected.
constexpr std::string_view SELECT_WITH_BOX_AND_SECRET =
    "SELECT w.id, w.box_id, b.title AS box_title, w.title, w.public_key, w.key_scheme "
    "FROM wallets w JOIN boxes b ON w.box_id = b.id "
    "WHERE EXISTS (SELECT 1 FROM wallet_vault v WHERE v.wallet_id = w.id) ORDER BY b.title, w.title";
// The box is excluded as a whole: a second wallet with the same key inside box ?2 is not listed
// either.
constexpr std::string_view SELECT_OF_KEY_IN_OTHER_BOXES =
    "SELECT w.id, w.box_id, b.title AS box_title, w.title, w.public_key, w.key_scheme "
    "FROM wallets w JOIN boxes b ON w.box_id = b.id WHERE w.public_key = ?1 AND w.box_id <> ?2 "
    "ORDER BY b.title, w.title";
// The inner join yields no row both for an unknown id and for a wallet without a vault row, which
// is why load_wallet_vault reports the two alike.
constexpr std::string_view SELECT_VAULT =
    "SELECT w.public_key, v.derivation_path, v.secret_key FROM wallets w JOIN wallet_vault v "
    "ON v.wallet_id = w.id WHERE w.id = ?1 LIMIT 1";
constexpr std::string_view SELECT_PATHS_OF_BOX =
    "\n                SELECT v.derivation_path"
    "\n                FROM wallet_vault v"
    "\n                JOIN wallets w ON v.wallet_id = w.id"
    "\n                WHERE w.box_id = ?1"
    "\n                ";
// The seed phrase belongs to the box, in a table of its own; wallet_vault holds the keys of single
// wallets.
constexpr std::string_view SELECT_SEED_PHRASE = "SELECT seed_phrase FROM wallet_box_vault WHERE box_id = ?1 LIMIT 1;";
constexpr std::string_view INSERT_WALLET =
    "INSERT INTO wallets (id, box_id, public_key, key_scheme, title, description)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6);";
constexpr std::string_view INSERT_VAULT =
    "INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key)\n"
    "             VALUES (?1, ?2, ?3, ?4);";
// The parameters are numbered, so the id is bound first although it stands last in the text.
constexpr std::string_view UPDATE_WALLET = "UPDATE wallets SET title = ?2, description = ?3 WHERE id = ?1;";
constexpr std::string_view DELETE_WALLET = "DELETE FROM wallets WHERE id = ?1;";
constexpr std::string_view SELECT_PUBLIC_KEY = "SELECT public_key FROM wallets WHERE id = ?1 LIMIT 1";
constexpr std::string_view SELECT_WALLET_IDS = "SELECT id FROM wallets";
// The conflict target is the pair of wallet and asset, so SQLite needs a unique index on those two
// columns. On a conflict "excluded" means the row that was to be inserted; the existing row keeps
// its id and takes the new balance, decimals and time. strftime('%s','now') gives Unix time in
// seconds.
constexpr std::string_view UPSERT_SOL_BALANCE =
    "INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals, updated_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, strftime('%s','now'))\n"
    "ON CONFLICT(wallet_id, asset) DO UPDATE SET\n"
    "    raw_balance = excluded.raw_balance,\n"
    "    decimals = excluded.decimals,\n"
    "    updated_at = strftime('%s','now')";

// Column 3 (the key scheme) first, then the others in order.
Result<WalletRecord, WalletError> read_wallet_record(const sqlite::Row& row) {
    WalletRecord record;
    // The reading order decides which error is reported: a row with both an unknown scheme and an
    // unreadable title fails with the scheme's error.
    record.key_scheme = TRY(read_key_scheme(TRY(row.text(3))));
    record.id = TRY(row.text(0));
    record.box_id = TRY(row.text(1));
    record.public_key = TRY(row.text(2));
    record.title = TRY(row.text(4));
    record.description = TRY(row.text(5));
    return record;
}

// Column 5 (the key scheme) first, then columns 0 to 4.
Result<WalletWithBox, WalletError> read_wallet_with_box(const sqlite::Row& row) {
    WalletWithBox record;
    // Read first for the same reason as in read_wallet_record, so both listings report a bad row
    // alike.
    record.key_scheme = TRY(read_key_scheme(TRY(row.text(5))));
    record.id = TRY(row.text(0));
    record.box_id = TRY(row.text(1));
    record.box_title = TRY(row.text(2));
    record.title = TRY(row.text(3));
    record.public_key = TRY(row.text(4));
    return record;
}

// Steps a statement to its end, reading each row; the first failure ends the listing. (The
// connection's query helpers want DbError readers, while a stored key scheme fails as Internal.)
template <typename Record>
Result<std::vector<Record>, WalletError> list(sqlite::Connection& connection, std::string_view sql,
                                              sqlite::Params params,
                                              Result<Record, WalletError> (*read)(const sqlite::Row&)) {
    sqlite::Statement statement = TRY(connection.prepare(sql));
    TRY(statement.bind_all(params));
    std::vector<Record> records;
    // A true step means the statement stands on a row, false that the rows are used up. Each row
    // is read into its record before the next step moves the statement on. An error returns at
    // once and drops the records gathered so far, so a caller never gets a partial list.
    while (TRY(statement.step()))
        records.push_back(TRY(read(statement.row())));
    return records;
}

crypto::SecretString secret_string_of(const crypto::SecretBytes& bytes) {
    // The length is taken from the byte count, so the text needs no terminating zero.
    return crypto::SecretString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

Result<WalletVault, WalletError> load_wallet_vault(sqlite::Connection& connection, std::string_view wallet_id) {
    sqlite::Statement statement = TRY(connection.prepare(SELECT_VAULT));
    TRY(statement.bind_all({wallet_id}));
    // An engine failure leaves through TRY with its own text; only a clean "no row" becomes
    // WalletNotFound.
    if (!TRY(statement.step()))
        return fail(WalletError::wallet_not_found(shown_value(wallet_id)));
    sqlite::Row row = statement.row();
    WalletVault vault;
    vault.wallet_id = std::string(wallet_id);
    vault.public_key = TRY(row.text(0));
    vault.derivation_path = TRY(row.text(1));
    // Read with secret_text and moved on as a SecretString, so this function never puts the key
    // into a plain std::string as it does the path and public key.
    vault.secret_key = secret_string_of(TRY(row.secret_text(2)));
    return vault;
}

namespace db {

Result<std::vector<WalletRecord>, WalletError> list_for_box(sqlite::Connection& connection, std::string_view box_id) {
    return list<WalletRecord>(connection, SELECT_WALLETS_FOR_BOX, {box_id}, read_wallet_record);
}

Result<std::vector<WalletRecord>, WalletError> list_all(sqlite::Connection& connection) {
    return list<WalletRecord>(connection, SELECT_ALL_WALLETS, {}, read_wallet_record);
}

Result<std::vector<WalletWithBox>, WalletError> list_with_box(sqlite::Connection& connection) {
    return list<WalletWithBox>(connection, SELECT_WITH_BOX, {}, read_wallet_with_box);
}

Result<std::vector<WalletWithBox>, WalletError> list_with_box_and_secret(sqlite::Connection& connection) {
    return list<WalletWithBox>(connection, SELECT_WITH_BOX_AND_SECRET, {}, read_wallet_with_box);
}

Result<std::vector<WalletWithBox>, WalletError> list_of_key_in_other_boxes(sqlite::Connection& connection,
                                                                         std::string_view public_key,
                                                                         std::string_view box_id) {
    // The key is ?1 and the box ?2. Both are string views, so swapping them would compile and
    // search for the wrong thing.
    return list<WalletWithBox>(connection, SELECT_OF_KEY_IN_OTHER_BOXES, {public_key, box_id}, read_wallet_with_box);
}

Result<std::vector<std::string>, WalletError> derivation_paths_of_box(sqlite::Connection& connection,
                                                                     std::string_view box_id) {
    // The query helper fails with DbError; the TRY unwraps it so that the error leaves as a
    // WalletError.
    return TRY(connection.query_all(SELECT_PATHS_OF_BOX, {box_id}, [](const sqlite::Row& row) { return row.text(0); }));
}

Result<std::optional<crypto::SecretString>, WalletError> seed_phrase_of_box(sqlite::Connection& connection,
                                                                            std::string_view box_id) {
    auto phrase = TRY(connection.query_optional(SELECT_SEED_PHRASE, {box_id},
                                                [](const sqlite::Row& row) { return row.secret_text(0); }));
    // An absent row is a normal result, kept apart from a failed query, which has already returned
    // through the TRY above.
    if (!phrase)
        return std::optional<crypto::SecretString>();
    return std::optional<crypto::SecretString>(secret_string_of(*phrase));
}

Status<WalletError> insert_wallet_with_vault(sqlite::Connection& connection, const WalletRecord& wallet,
                                             std::string_view vault_id, std::string_view derivation_path,
                                             const crypto::SecretString& secret_key) {
    // The lambda answers DbError, and a failure returned from it undoes both inserts. The outer
    // TRY then turns that error into a WalletError.
    TRY(sqlite::run_exclusive_transaction(connection, [&]() -> Status<DbError> {
        // The wallet goes first because the vault row refers to its id.
        TRY(insert_wallet(connection, wallet));
        TRY(insert_wallet_vault(connection, vault_id, wallet.id, derivation_path, secret_key.view()));
        return {};
    }));
    return {};
}

Status<DbError> insert_wallet(sqlite::Connection& connection, const WalletRecord& wallet) {
    // The values follow ?1 to ?6 of INSERT_WALLET. The scheme is stored as text, which
    // read_key_scheme turns back when the wallet is listed.
    TRY(connection.execute(INSERT_WALLET, {wallet.id, wallet.box_id, wallet.public_key,
                                           key_scheme_text(wallet.key_scheme), wallet.title, wallet.description}));
    return {};
}

Status<DbError> insert_wallet_vault(sqlite::Connection& connection, std::string_view vault_id,
                                    std::string_view wallet_id, std::string_view derivation_path,
                                    std::string_view secret_key) {
    TRY(connection.execute(INSERT_VAULT, {vault_id, wallet_id, derivation_path, secret_key}));
    return {};
}

Status<DbError> upsert_sol_balance(sqlite::Connection& connection, std::string_view wallet_id, uint64_t lamports) {
    // The id is built from the wallet, so wallet "w1" gets "w1:SOL" on every call, and a repeated
    // sync updates one row. The balance stays in lamports with its 9 decimals beside it: 1.5 SOL
    // is stored as 1500000000.
    const std::string id = std::string(wallet_id) + ":SOL";
    // Lamports never exceed the total supply (about 6e17), well inside a signed 64-bit column.
    TRY(connection.execute(UPSERT_SOL_BALANCE, {id, wallet_id, "SOL", static_cast<int64_t>(lamports), 9}));
    return {};
}

Result<std::optional<std::string>, DbError> public_key_of(sqlite::Connection& connection, std::string_view wallet_id) {
    // No TRY is needed, as the helper already answers the declared type, with none for an unknown
    // id.
    return connection.query_optional(SELECT_PUBLIC_KEY, {wallet_id}, [](const sqlite::Row& row) { return row.text(0); });
}

Status<DbError> for_each_wallet_id(sqlite::Connection& connection,
                                   const std::function<void(const std::string&)>& visit) {
    sqlite::Statement wallets = TRY(connection.prepare(SELECT_WALLET_IDS));
    // visit returns nothing, so it cannot stop the walk and must deal with its own failures. It
    // may write other tables, but SQLite leaves open whether wallets rows added or removed
    // meanwhile are still seen.
    while (TRY(wallets.step()))
        visit(TRY(wallets.row().text(0)));
    return {};
}

Result<int64_t, WalletError> update_wallet(sqlite::Connection& connection, std::string_view id,
                                           std::string_view title, std::string_view description) {
    // SQLite counts matched rows, not altered values: saving an unchanged title still gives 1, so
    // 0 reliably means an unknown id.
    return TRY(connection.execute(UPDATE_WALLET, {id, title, description}));
}

Result<int64_t, WalletError> delete_wallet(sqlite::Connection& connection, std::string_view id) {
    // Deleting an unknown id succeeds with 0, so a caller that wants an error must check the
    // count.
    return TRY(connection.execute(DELETE_WALLET, {id}));
}

}  // namespace db
}  // namespace pelmor::wallet
