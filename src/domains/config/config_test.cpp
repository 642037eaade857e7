/*
 * Runs the configuration commands by name through the dispatcher, JSON text in and text out, and
 * checks both the answer and the row left in the `config` table. The fixture installs a memory
 * session before each test and keeps a pointer to its connection, so a test can read or plant
 * stored text without the commands. The last test stands outside the fixture because it needs the
 * opposite state, no session at all.
 */
#include <gtest/gtest.h>

#include "testing/memory_session.h"

#include "testing/dispatch.h"
#include "domains/config/manager.h"
#include "schema/migrations.h"
#include "session/global_session.h"

namespace pelmor::config {
namespace {

using testing::invoke_and_wait;

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the helpers below use
        // m_connection without a check.
        m_connection = testing::install_memory_session();
        ASSERT_NE(m_connection, nullptr);
    }
    void TearDown() override { session::clear_session(); }

    // The command's answer as JSON text, or its error text.
    static std::string invoke(const std::string& name, const std::string& arguments) {
        auto outcome = invoke_and_wait(name, arguments);
        if (!outcome.answer)
            return "no answer";
        return outcome.answer->ok ? outcome.answer->value.dump() : outcome.answer->error;
    }
    // Reads the row directly, which keeps two cases apart that config_get merges: no row gives
    // nullopt, a stored JSON null gives the text "null".
    std::optional<std::string> stored(const std::string& key) const {
        return m_connection
            ->query_optional("SELECT value FROM config WHERE key = ?1", {key},
                             [](const sqlite::Row& row) { return row.text(0); })
            .value();
    }
    void store_raw(const std::string& key, const std::string& value) const {
        ASSERT_TRUE(m_connection->execute("INSERT OR REPLACE INTO config VALUES (?1, ?2)", {key, value}).ok());
    }

    sqlite::Connection* m_connection = nullptr;
};

TEST_F(ConfigStoreTest, ValuesAreStoredAsCompactSortedJson) {
    struct Case {
        std::string value;   // as the page sends it
        std::string stored;  // the text in the table
    };
    // Members sort by the bytes of their keys: the empty key, then Z (0x5A), z (0x7A) and é (first
    // byte 0xC3). The two long integers are the ends of the unsigned and signed 64-bit ranges and
    // must not be rounded through a double.
    const Case cases[] = {
        {R"({"b": 1, "a": [true, null]})", R"({"a":[true,null],"b":1})"},
        {R"({"é": 1, "z": 2, "Z": 3, "": 4})", R"({"":4,"Z":3,"z":2,"é":1})"},
        {R"("q\"\\\b\t\n\f\r\u0001\u001f é/€")", "\"q\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f é/€\""},
        {"0.1", "0.1"},
        {"1e300", "1e+300"},
        {"-2.5", "-2.5"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"false", "false"},
        {"null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is pasted in without added quotes, so it arrives with its own JSON type: `0.1`
        // as a number, not a text.
        ASSERT_EQ(invoke("config_set", R"({"key": "k", "value": )" + c.value + "}"), "null");
        EXPECT_EQ(stored("k"), c.stored);
        // Reading it back answers the same value.
        EXPECT_EQ(nlohmann::json::parse(invoke("config_get", R"({"key": "k"})")), nlohmann::json::parse(c.value));
    }
    // Every case wrote the key `k`, so a single row shows that a later set replaces the earlier
    // value.
    EXPECT_EQ(m_connection->query_one("SELECT COUNT(*) FROM config", {}, [](const sqlite::Row& row) { return row.int64(0); })
                  .value(),
              1);
}

TEST_F(ConfigStoreTest, MissingKeysAndStoredNullAnswerNull) {
    EXPECT_EQ(invoke("config_get", R"({"key": "never"})"), "null");
    EXPECT_EQ(invoke("load_topology_config", "{}"), "null");
    ASSERT_EQ(invoke("save_topology_config", R"({"topology": null})"), "null");
    EXPECT_EQ(stored("topology_cache"), "null");
    EXPECT_EQ(invoke("load_topology_config", "{}"), "null");
}

TEST_F(ConfigStoreTest, TopologyIsKeptUnderItsKeyInMemberOrder) {
    ASSERT_EQ(invoke("save_topology_config", R"({"topology": {"nodes": [{"id": "n1", "x": 1.5}], "edges": []}})"),
              "null");
    EXPECT_EQ(stored("topology_cache"), R"({"edges":[],"nodes":[{"id":"n1","x":1.5}]})");
    EXPECT_EQ(invoke("load_topology_config", "{}"), R"({"edges":[],"nodes":[{"id":"n1","x":1.5}]})");
    EXPECT_EQ(invoke("config_get", R"({"key": "topology_cache"})"), R"({"edges":[],"nodes":[{"id":"n1","x":1.5}]})");
}

TEST_F(ConfigStoreTest, StoredTextThatIsNoJsonFailsToDecode) {
    store_raw("cluster", "devnet");
    // "1 2" begins with a valid value, so its failure shows that the whole text must be one value.
    store_raw("trailing", "1 2");
    store_raw("padded", " \n[1] \t");
    const std::string prefix = "json decode failed for key `";
    std::string answer = invoke("config_get", R"({"key": "cluster"})");
    // Only the start is compared, since the parser's reason follows it: 10 characters are
    // `cluster` (7) plus the backtick, colon and space (3).
    EXPECT_EQ(answer.substr(0, prefix.size() + 10), prefix + "cluster`: ") << answer;
    answer = invoke("config_get", R"({"key": "trailing"})");
    EXPECT_EQ(answer.substr(0, prefix.size() + 11), prefix + "trailing`: ") << answer;
    EXPECT_EQ(invoke("config_get", R"({"key": "padded"})"), "[1]");

    // A BLOB written by another tool is reported by the database layer.
    ASSERT_TRUE(m_connection->execute("INSERT INTO config VALUES ('blob', x'01')").ok());
    EXPECT_EQ(invoke("config_get", R"({"key": "blob"})"), "Invalid column type Blob at index: 0, name: value");
}

TEST_F(ConfigStoreTest, AnyTextIsAKeyAndNeverSql) {
    for (const std::string key : {"", "'; DROP TABLE config; --", "k\"ey", "ключ"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(invoke("config_set", nlohmann::json{{"key", key}, {"value", key}}.dump()), "null");
        EXPECT_EQ(invoke("config_get", nlohmann::json{{"key", key}}.dump()), nlohmann::json(key).dump());
    }
    // One row for each of the four keys: the empty text is a key of its own, and the DROP TABLE
    // text was stored, not run.
    EXPECT_EQ(m_connection->query_one("SELECT COUNT(*) FROM config", {}, [](const sqlite::Row& row) { return row.int64(0); })
                  .value(),
              4);
}

TEST_F(ConfigStoreTest, EngineFailuresAnswerTheLibraryText) {
    ASSERT_TRUE(m_connection->execute_batch("DROP TABLE config"));
    EXPECT_EQ(invoke("config_get", R"({"key": "k"})"), "SQLite failure: `no such table: config`");
    EXPECT_EQ(invoke("config_set", R"({"key": "k", "value": 1})"), "SQLite failure: `no such table: config`");
}

// Each command's refusal without a database is checked by the sweep over the command table.
TEST(ConfigStoreSealed, ArgumentErrorsComeBeforeTheSession) {
    // Without a session a complete call would fail too, so the argument text in the answer shows
    // which check runs first.
    session::clear_session();
    // A missing argument is the shell's argument error, before the session is asked.
    EXPECT_EQ(invoke_and_wait("config_set", R"({"key": "k"})").answer->error,
              "invalid args `value` for command `config_set`: command config_set missing required key value");
}

}  // namespace
}  // namespace pelmor::config
