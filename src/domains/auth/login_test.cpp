/*
 * Drives the create and unseal commands through the dispatcher against real encrypted files, and
 * calls the password check and the cluster lookup directly. The fixture gives a test its own data
 * folder, in which store.json names the database path, and an empty session. A typical test writes
 * the store, runs a command, then compares the answer text, the file and the session's connection
 * and RPC URL with what the step reached should leave behind. Files are read back through the raw
 * SQLite API as well, so the project's own connection class is not the sole witness to what was
 * written.
 */
#include "domains/auth/login.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "testing/dispatch.h"
#include "schema/migrations.h"
#include "session/global_session.h"

namespace pelmor::auth {
namespace {

using testing::invoke_and_wait;
using sqlite::Connection;

// Used as plain text: the helpers pass these characters as the key bytes, without decoding the hex
// digits.
constexpr const char* KEY = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The three URLs differ in the path alone, so an equality check on the session's URL shows which
// cluster's variable was read.
constexpr const char* DEVNET = "http://127.0.0.1:9/devnet";
constexpr const char* TESTNET = "http://127.0.0.1:9/testnet";
constexpr const char* MAINNET = "http://127.0.0.1:9/mainnet";

// A file that cannot be opened reads as an empty string, so a test that searches the result for
// absent text has to check first that it is not empty.
std::string file_contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The span points into the caller's text and owns nothing, so the text has to outlive it.
std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Reads one text with the engine's own API, cipher chosen before the key as the file format says.
std::optional<std::string> raw_query_text(const std::filesystem::path& path, std::string_view key, const char* sql) {
    // Starts as null so that the close at the end is harmless even if no handle was made; SQLite
    // ignores a null handle there.
    sqlite3* db = nullptr;
    std::optional<std::string> result;
    // The short-circuit keeps the order open, cipher, key, and a failure at one step skips the
    // rest and leaves the result empty. Opening read-only also means that this helper cannot
    // create the file whose contents a test is asking about.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index("aes256cbc")) > 0 &&
        sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The text belongs to the statement, so it is copied into the result before the statement
        // is finalized. Numbers arrive as text too: a COUNT(*) of 2 is compared as "2".
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Also reached when preparing failed; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return result;
}

// Keeps tests apart: the folder is unique to one test, and the session, which is shared by the
// whole process, is cleared on both sides of it.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates test programs running at the same time and the counter
        // separates tests within one program, so process 4711 gets folders ending in 4711-0,
        // 4711-1 and so on.
        static std::atomic<int> s_counter{0};
        m_dir = std::filesystem::temp_directory_path() /
                ("pelmor-login-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        // Process ids are reused, so a folder left by an interrupted run could carry the same
        // name; its old store.json or database would change the outcome.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("PELMOR_RPC_DEVNET", DEVNET, 1);
        ::setenv("PELMOR_RPC_TESTNET", TESTNET, 1);
        ::setenv("PELMOR_RPC_MAINNET", MAINNET, 1);
        session::clear_session();
    }
    void TearDown() override {
        // The session lets go of its connection before the folder that holds the database file is
        // deleted.
        session::clear_session();
        std::filesystem::remove_all(m_dir);
    }

    // Names the path without creating the file; several tests check that it does not exist.
    std::filesystem::path db_file() const { return m_dir / "pelmor.db"; }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a command reads the store.
    void write_store(const std::string& text) const { std::ofstream(m_dir / "store.json") << text; }
    void point_store_at(const std::filesystem::path& path) const {
        write_store(nlohmann::json{{"db_path", path.string()}}.dump());
    }

    // Runs a command through the dispatcher; answers "ok" or the error text.
    std::string invoke(const std::string& name, const nlohmann::json& arguments) const {
        // The fixture's folder is passed as the data folder, which is where the command looks for
        // store.json.
        auto outcome = invoke_and_wait(name, arguments.dump(), m_dir);
        if (!outcome.answer)
            return "no answer";
        if (!outcome.answer->ok)
            return outcome.answer->error;
        // Both commands succeed with a null value. Another value would come back as its JSON text
        // and so fail a comparison with "ok".
        return outcome.answer->value.is_null() ? "ok" : outcome.answer->value.dump();
    }
    std::string create(const std::string& key, const std::string& cluster) const {
        return invoke("db_init_with_encryption_key_cmd", {{"encryptionKey", key}, {"cluster", cluster}});
    }
    std::string unseal(const std::string& key) const {
        return invoke("unseal_database_with_encryption_key", {{"encryptionKey", key}});
    }

    // An encrypted file at the current schema, changed by `sql`.
    void make_database(const std::filesystem::path& path, const std::string& sql) const {
        // The migrations run before the given SQL, so that SQL can drop or replace tables of the
        // finished schema. The function returns void because the ASSERT macros require it.
        auto db = Connection::open_encrypted(path, Connection::OpenMode::ReadWriteCreate, bytes(KEY)).value();
        ASSERT_TRUE(schema::run_migrations(*db));
        ASSERT_TRUE(db->execute_batch(sql));
    }

    std::filesystem::path m_dir;
};

TEST_F(LoginTest, CreateWritesEncryptedSettingsAndUnsealInstallsTheConnection) {
    point_store_at(db_file());
    // A URL unlike the expected one, so the check after creation shows that the command replaced
    // it.
    session::set_session_rpc_url("http://127.0.0.1:9/before");
    ASSERT_EQ(create(KEY, " MaiNnet "), "ok");

    // Creation leaves the file closed and only the RPC URL in the session.
    EXPECT_EQ(session::session_rpc_url(), MAINNET);
    EXPECT_FALSE(session::session_connection().ok());

    // A plain SQLite file begins with the first string searched for and holds its CREATE TABLE
    // statements as readable text, so finding none of these strings shows that header, schema and
    // rows are all encrypted.
    std::string raw = file_contents(db_file());
    ASSERT_FALSE(raw.empty());
    for (const char* plain : {"SQLite format 3", "MaiNnet", MAINNET, "CREATE TABLE", "wallet_box_vault"})
        EXPECT_EQ(raw.find(plain), std::string::npos) << plain;
    // The cluster is stored exactly as it was passed, spaces and capitals included; trimming and
    // lower-casing serve just to find the URL.
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT value FROM config WHERE key = 'cluster'"), " MaiNnet ");
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT value FROM config WHERE key = 'rpc_url'"), MAINNET);
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "6");

    // Moves the session away from the stored URL, so the next check can pass only if unsealing
    // reads it back from the config table.
    session::set_session_rpc_url("http://127.0.0.1:9/other");
    ASSERT_EQ(unseal(KEY), "ok");
    EXPECT_EQ(session::session_rpc_url(), MAINNET);
    auto connection = session::session_connection();
    ASSERT_TRUE(connection.ok());
    EXPECT_EQ(connection.value()
                  ->query_one("SELECT value FROM config WHERE key = 'cluster'", {},
                              [](const sqlite::Row& row) { return row.text(0); })
                  .value(),
              " MaiNnet ");
}

TEST_F(LoginTest, WrongKeyLeavesSessionAndFileAlone) {
    point_store_at(db_file());
    ASSERT_EQ(create(KEY, "devnet"), "ok");
    ASSERT_EQ(unseal(KEY), "ok");
    // Kept for comparison: a refused key must leave this very connection installed, not a newly
    // opened one to the same file.
    sqlite::SharedConnection before = session::session_connection().value();
    session::set_session_rpc_url("http://127.0.0.1:9/kept");
    std::string bytes_before = file_contents(db_file());
    // Equal bytes alone would not reveal a rewrite with the same contents, so the modification
    // time is compared too, down to the nanosecond.
    struct stat stat_before {};
    ASSERT_EQ(::stat(db_file().c_str(), &stat_before), 0);

    // The engine accepts a wrong key without complaint and fails on first reading the file, which
    // is why the error carries the migration step's prefix and not one about the key.
    const std::string expected = "Unseal failure: migration error: SQLite failure: `file is not a database`";
    EXPECT_EQ(unseal("not the key"), expected);
    EXPECT_EQ(verify_database_password(m_dir, "not the key").error().display(), expected);
    // Re-initialising with a wrong key must not touch the file either.
    EXPECT_EQ(create("not the key", "testnet"), expected);
    // An empty key is refused before the file is opened; the live session stays.
    EXPECT_EQ(unseal(""), "Unseal failure: encryption key must not be empty");

    EXPECT_EQ(session::session_connection().value(), before);
    EXPECT_EQ(session::session_rpc_url(), "http://127.0.0.1:9/kept");
    EXPECT_EQ(file_contents(db_file()), bytes_before);
    struct stat stat_after {};
    ASSERT_EQ(::stat(db_file().c_str(), &stat_after), 0);
    EXPECT_EQ(stat_after.st_mtim.tv_sec, stat_before.st_mtim.tv_sec);
    EXPECT_EQ(stat_after.st_mtim.tv_nsec, stat_before.st_mtim.tv_nsec);
    // A journal beside the database would mean that a write had been started with the wrong key.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "pelmor.db-journal"));
}

// Every failure of the two commands, in the order the steps run; each leaves the session as it was.
TEST_F(LoginTest, FailuresAnswerTheirStepsText) {
    enum Command { Create, Unseal };
    struct Case {
        const char* name;
        Command command;
        std::string store;  // store.json's text; "<dir>" makes it a folder, "" leaves none
        std::string cluster;
        std::string key;
        std::string expected;  // after "Unseal failure: "; a trailing '*' matches any rest
    };
    const std::string db = db_file().string();
    // Takes a JSON value and not a string, so that null and a number can be stored as the path.
    auto store_with = [](const nlohmann::json& value) { return nlohmann::json{{"db_path", value}}.dump(); };
    // Some rows carry two mistakes to fix the order of checks: a store without db_path together
    // with cluster "nowhere" answers about db_path, so the store is read first. " Main Net\t" is
    // reported as 'main net', with the ends trimmed and the inner space kept. The NUL row gives
    // its length, 3, explicitly, because a string built from the bare literal would end after "a".
    const Case cases[] = {
        {"store is a folder", Unseal, "<dir>", "", KEY,
         "store open error: failed to read " + (m_dir / "store.json").string() + ": not a regular file"},
        {"store not JSON", Create, "{\"db_path\": ", "devnet", KEY, "store open error: failed to parse *"},
        {"no store file", Unseal, "", "", KEY, "db_path not found in store"},
        {"no db_path before a bad cluster", Create, "{}", "nowhere", KEY, "db_path not found in store"},
        {"empty db_path", Create, store_with(""), "devnet", KEY, "db_path is empty"},
        {"null db_path", Unseal, store_with(nullptr), "", KEY, "db_path must be a string"},
        {"numeric db_path", Unseal, store_with(5), "", KEY, "db_path must be a string"},
        {"unknown cluster", Create, store_with(db), " Main Net\t", KEY,
         "invalid cluster 'main net', expected mainnet|testnet|devnet"},
        {"empty key at creation", Create, store_with(db), "devnet", "", "encryption key must not be empty"},
        {"empty key at unsealing", Unseal, store_with(db), "", "", "encryption key must not be empty"},
        {"NUL in path", Unseal, store_with(std::string("a\0b", 3)), "", KEY,
         "failed to open encrypted db: database path contains a NUL character"},
        {"missing folder", Create, store_with((m_dir / "none" / "x.db").string()), "devnet", KEY,
         "failed to get connection: SQLite failure: `unable to open database file`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row may have left a file or a folder under this name; remove_all clears
        // either one and accepts that there is none.
        std::filesystem::remove_all(m_dir / "store.json");
        if (c.store == "<dir>")
            std::filesystem::create_directories(m_dir / "store.json");
        else if (!c.store.empty())
            write_store(c.store);
        session::set_session_rpc_url("http://127.0.0.1:9/kept");
        std::string answer = c.command == Create ? create(c.key, c.cluster) : unseal(c.key);
        std::string expected = "Unseal failure: " + c.expected;
        // The JSON parser's own wording follows the prefix and is not pinned, so just the part
        // before the star is compared; the full answer is printed if that fails.
        if (expected.back() == '*')
            EXPECT_EQ(answer.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << answer;
        else
            EXPECT_EQ(answer, expected);
        EXPECT_EQ(session::session_rpc_url(), "http://127.0.0.1:9/kept");
        EXPECT_FALSE(session::session_connection().ok());
        // The rows that name this path stop at the cluster or key check, so nothing may have been
        // created there.
        EXPECT_FALSE(std::filesystem::exists(db_file()));
    }
}

// Failures after the file is open, each made by a database that the step cannot get past.
TEST_F(LoginTest, FailuresInsideTheDatabaseAnswerTheirStepsText) {
    enum Command { Create, Unseal };
    struct Case {
        const char* name;
        Command command;
        std::string sql;
        std::string expected;
    };
    // Each row breaks one step and leaves the earlier ones working. A CHECK that refuses 'rpc_url'
    // still lets the 'cluster' insert through. The view computes abs(-9223372036854775808), which
    // has no 64-bit result, and SQLite finds that out when it fetches the row, so the answer is
    // the row error and not the lookup error. The blob row is fetched without trouble and fails
    // when it is decoded as text.
    const Case cases[] = {
        {"newer schema", Unseal, "PRAGMA user_version = 9",
         "migration error: SQLite failure: `database schema version 9 is newer than app supports (6)`"},
        {"cluster insert refused", Create,
         "DROP TABLE config; CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT NOT NULL CHECK (key <> 'cluster'))",
         "insert(cluster) error: SQLite failure: `CHECK constraint failed: key <> 'cluster'`"},
        {"rpc_url insert refused", Create,
         "DROP TABLE config; CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT NOT NULL CHECK (key <> 'rpc_url'))",
         "insert(rpc_url) error: SQLite failure: `CHECK constraint failed: key <> 'rpc_url'`"},
        {"no config table", Unseal, "DROP TABLE config", "rpc lookup error: SQLite failure: `no such table: config`"},
        {"row fails to compute", Unseal,
         "DROP TABLE config; CREATE VIEW config AS SELECT 'rpc_url' AS key, abs(-9223372036854775807 - 1) AS value",
         "rpc row error: SQLite failure: `integer overflow`"},
        {"value not text", Unseal, "INSERT INTO config VALUES ('rpc_url', x'00')",
         "rpc decode error: Invalid column type Blob at index: 0, name: value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The SQL assumes a newly migrated database, so the altered file of the previous row has
        // to go first.
        std::filesystem::remove(db_file());
        make_database(db_file(), c.sql);
        point_store_at(db_file());
        session::set_session_rpc_url("http://127.0.0.1:9/kept");
        EXPECT_EQ(c.command == Create ? create(KEY, "testnet") : unseal(KEY), "Unseal failure: " + c.expected);
        EXPECT_EQ(session::session_rpc_url(), "http://127.0.0.1:9/kept");
        EXPECT_FALSE(session::session_connection().ok());
    }
}

// The two settings are not written as one unit: when the second insert is refused, the first stays
// in the file. The session URL is still unset afterwards, so it is not assigned ahead of the
// failing insert.
TEST_F(LoginTest, SecondInsertFailureKeepsTheClusterRow) {
    make_database(db_file(),
                  "DROP TABLE config; CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT NOT NULL CHECK (key <> 'rpc_url'))");
    point_store_at(db_file());
    ASSERT_NE(create(KEY, "testnet"), "ok");
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT value FROM config WHERE key = 'cluster'"), "testnet");
    EXPECT_EQ(session::session_rpc_url(), std::nullopt);
}

TEST_F(LoginTest, UnsealWithoutRpcRowKeepsTheSessionUrl) {
    // The SQL changes nothing; it leaves a migrated database whose config table has no rpc_url
    // row.
    make_database(db_file(), "SELECT 1");
    point_store_at(db_file());
    ASSERT_EQ(unseal(KEY), "ok");
    EXPECT_EQ(session::session_rpc_url(), std::nullopt);
    // With no URL in the session, the endpoint falls back to the devnet one.
    EXPECT_EQ(session::session_rpc_endpoint(), DEVNET);
    session::set_session_rpc_url("http://127.0.0.1:9/mine");
    ASSERT_EQ(unseal(KEY), "ok");
    EXPECT_EQ(session::session_rpc_url(), "http://127.0.0.1:9/mine");
}

TEST_F(LoginTest, UnsealCreatesAMissingFileAndMemoryPathStaysInMemory) {
    point_store_at(db_file());
    ASSERT_EQ(unseal(KEY), "ok");
    EXPECT_TRUE(std::filesystem::exists(db_file()));
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT CAST(user_version AS TEXT) FROM pragma_user_version"), "6");

    // SQLite treats this name as a private in-memory database, so unsealing runs the migrations
    // there from nothing.
    write_store(R"({"db_path": ":memory:"})");
    ASSERT_EQ(unseal(KEY), "ok");
    auto connection = session::session_connection().value();
    // Counts the tables of the finished schema, so a migration that adds or drops one changes this
    // number.
    EXPECT_EQ(connection->query_one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", {},
                                    [](const sqlite::Row& row) { return row.int64(0); })
                  .value(),
              12);
    EXPECT_FALSE(std::filesystem::exists(":memory:"));
}

TEST_F(LoginTest, CreatingAgainKeepsDataAndReplacesTheSettings) {
    point_store_at(db_file());
    ASSERT_EQ(create(KEY, "devnet"), "ok");
    ASSERT_EQ(unseal(KEY), "ok");
    // Stands for user data that a second creation must not lose.
    ASSERT_TRUE(session::session_connection().value()->execute("INSERT INTO boxes VALUES ('b', 'Box', '')").ok());
    session::clear_session();
    // An accepted alias of mainnet: the URL is the same, but the config table keeps the name as
    // typed.
    ASSERT_EQ(create(KEY, "mainnet-beta"), "ok");
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT title FROM boxes"), "Box");
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT value FROM config WHERE key = 'cluster'"), "mainnet-beta");
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT value FROM config WHERE key = 'rpc_url'"), MAINNET);
    // Two rows after two creations show that the settings were replaced and not added again.
    EXPECT_EQ(raw_query_text(db_file(), KEY, "SELECT COUNT(*) FROM config"), "2");
}

// Unlike unsealing, which creates a missing database, the password check fails on one and leaves
// no file behind.
TEST_F(LoginTest, PasswordCheckOpensExistingFilesOnlyAndLeavesTheSessionAlone) {
    point_store_at(db_file());
    EXPECT_EQ(verify_database_password(m_dir, KEY).error().display(),
              "Unseal failure: failed to get connection: SQLite failure: `unable to open database file`");
    EXPECT_FALSE(std::filesystem::exists(db_file()));

    ASSERT_EQ(create(KEY, "devnet"), "ok");
    ASSERT_EQ(unseal(KEY), "ok");
    sqlite::SharedConnection installed = session::session_connection().value();
    session::set_session_rpc_url("http://127.0.0.1:9/kept");
    EXPECT_TRUE(verify_database_password(m_dir, KEY).ok());
    EXPECT_EQ(session::session_connection().value(), installed);
    EXPECT_EQ(session::session_rpc_url(), "http://127.0.0.1:9/kept");

    // The path is looked up in the store again on this call, so the check fails although the
    // session still holds an open connection.
    std::filesystem::remove(m_dir / "store.json");
    EXPECT_EQ(verify_database_password(m_dir, KEY).error().display(), "Unseal failure: db_path not found in store");
}

// Does not use the fixture, so the environment variables have to be set here.
TEST(RpcUrlForCluster, NamesAreTrimmedAndLowerCased) {
    ::setenv("PELMOR_RPC_DEVNET", DEVNET, 1);
    ::setenv("PELMOR_RPC_TESTNET", TESTNET, 1);
    ::setenv("PELMOR_RPC_MAINNET", MAINNET, 1);
    struct Case {
        std::string name;
        std::string expected;
    };
    // The literal before "devnet" is split because a hex escape takes in all hex digits that
    // follow, and "d" and "e" are hex digits. A name of 56 characters is answered by its length
    // and not quoted back.
    const Case cases[] = {
        {"devnet", DEVNET},
        {"TESTNET", TESTNET},
        {" mainnet\n", MAINNET},
        {"\xC2\xA0Mainnet-Beta\xE3\x80\x80", MAINNET},  // U+00A0 and U+3000 are white space
        {"mainnet_beta", "invalid cluster 'mainnet_beta', expected mainnet|testnet|devnet"},
        {"", "invalid cluster '', expected mainnet|testnet|devnet"},
        {"\xE2\x80\x8B" "devnet", "invalid cluster '\xE2\x80\x8B" "devnet', expected mainnet|testnet|devnet"},  // U+200B is not
        {"DÉVNET", "invalid cluster 'dÉvnet', expected mainnet|testnet|devnet"},  // only A-Z are lower-cased
        {std::string(56, 'K'), "invalid cluster (56 characters), expected mainnet|testnet|devnet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto url = rpc_url_for_cluster(c.name);
        // Folds URL and error text into one string so that a row needs a single expected column.
        // The "Unseal failure: " prefix seen in the command tests is absent at this level.
        EXPECT_EQ(url.ok() ? url.value() : url.error().display(), c.expected);
    }
}

}  // namespace
}  // namespace pelmor::auth
