/*
 * Drives the database commands from outside: requests go in as JSON lines to a run of the program,
 * and its answers are compared as JSON. The fixture gives each test an empty data directory, and
 * what one run saves reaches the next only through the files there. The first test creates,
 * unseals, fills and logs out in one run, then reopens the database in a second; the other has an
 * empty key refused.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "invoke_driver.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;

constexpr const char* KEY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class DatabaseCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, so it is emptied here as well as in TearDown, which also covers
        // leftovers of a run that was killed.
        m_dir = std::filesystem::temp_directory_path() / ("pelmor-database-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a program could read it.
        std::ofstream(m_dir / "store.json") << ordered_json{{"db_path", (m_dir / "wallets.db").string()}}.dump(2);
        // Every endpoint points at loopback; the database commands never call them anyway.
        m_environment = "PELMOR_DATA_DIR='" + m_dir.string() +
                        "' PELMOR_RPC_DEVNET=http://127.0.0.1:9/devnet PELMOR_RPC_TESTNET=http://127.0.0.1:9/testnet "
                        "PELMOR_RPC_MAINNET=http://127.0.0.1:9/mainnet";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Each call is one run of the program, so an unsealed connection does not carry over to the
    // next call. `dump()` without an indent writes no line breaks, which keeps one request to one
    // line.
    InvokeRun run(const std::vector<ordered_json>& requests) const {
        std::vector<std::string> lines;
        for (const auto& request : requests)
            lines.push_back(request.dump());
        return run_pelmor_invoke(lines, m_environment);
    }
    static ordered_json call(const std::string& name, ordered_json arguments = ordered_json::object()) {
        return ordered_json{{"cmd", name}, {"args", std::move(arguments)}};
    }
    // A command with nothing to return is expected as {"ok":null}, hence the null default.
    static ordered_json ok(ordered_json value = nullptr) { return ordered_json{{"ok", std::move(value)}}; }
    static ordered_json err(const std::string& text) { return ordered_json{{"err", text}}; }

    std::filesystem::path m_dir;
    std::string m_environment;
};

TEST_F(DatabaseCommands, CreateUnsealAndKeepSettingsAcrossProcesses) {
    auto first = run({
        call("config_get", {{"key", "k"}}),
        call("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", "Devnet"}}),
        call("config_get", {{"key", "k"}}),
        call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}),
        call("config_set", {{"key", "theme"}, {"value", {{"mode", "dark"}, {"accent", 3}}}}),
        call("save_topology_config", {{"topology", {{"nodes", ordered_json::array()}}}}),
        call("config_get", {{"key", "cluster"}}),
        call("logout"),
        call("load_topology_config"),
    });
    ASSERT_EQ(first.exit_code, 0);
    // Stops the test here if an answer is missing, since the indexing below would read past the
    // end.
    ASSERT_EQ(first.lines.size(), 9u);
    const std::string sealed = "This App hasn't been unsealed yet. ??????";
    EXPECT_EQ(first.lines[0], err(sealed));
    EXPECT_EQ(first.lines[1], ok());
    EXPECT_EQ(first.lines[2], err(sealed));  // creation installs no connection
    EXPECT_EQ(first.lines[3], ok());
    EXPECT_EQ(first.lines[4], ok());
    EXPECT_EQ(first.lines[5], ok());
    // `cluster` holds plain text, which the JSON store cannot decode.
    ASSERT_TRUE(first.lines[6].contains("err"));
    // `rfind(text, 0) == 0` tests for a prefix; the decoder's own detail after it is left open.
    EXPECT_EQ(first.lines[6]["err"].get<std::string>().rfind("json decode failed for key `cluster`: ", 0), 0u);
    EXPECT_EQ(first.lines[7], ok());
    // After logout the same process answers as it did before the unseal.
    EXPECT_EQ(first.lines[8], err(sealed));

    auto second = run({
        // The cipher's key derivation reads only the first 32 bytes of the text: change one of them.
        call("unseal_database_with_encryption_key", {{"encryptionKey", "f" + std::string(KEY).substr(1)}}),
        call("config_get", {{"key", "theme"}}),
        call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}),
        call("config_get", {{"key", "theme"}}),
        call("load_topology_config"),
    });
    ASSERT_EQ(second.exit_code, 0);
    ASSERT_EQ(second.lines.size(), 5u);
    EXPECT_EQ(second.lines[0], err("Unseal failure: migration error: SQLite failure: `file is not a database`"));
    // A failed unseal leaves the database sealed, yet the right key still works next in the same
    // process.
    EXPECT_EQ(second.lines[1], err(sealed));
    EXPECT_EQ(second.lines[2], ok());
    // Saved as mode, accent and read back as accent, mode: comparing the text pins the key order
    // too, which `ordered_json` keeps as received.
    EXPECT_EQ(second.lines[3].dump(), R"({"ok":{"accent":3,"mode":"dark"}})");
    EXPECT_EQ(second.lines[4].dump(), R"({"ok":{"nodes":[]}})");

    // The key shows in no answer, and the file holds neither it nor the settings in the clear.
    for (const auto* lines : {&first.lines, &second.lines}) {
        for (const auto& line : *lines)
            EXPECT_EQ(line.dump().find(std::string(KEY).substr(0, 32)), std::string::npos);
    }
    std::ifstream in(m_dir / "wallets.db", std::ios::binary);
    std::string raw(std::istreambuf_iterator<char>(in), {});
    // "dark" is the theme value saved in the first run.
    EXPECT_EQ(raw.find("dark"), std::string::npos);
    EXPECT_EQ(raw.find("127.0.0.1"), std::string::npos);
}

TEST_F(DatabaseCommands, EmptyKeyCreatesNoFile) {
    auto result = run({call("db_init_with_encryption_key_cmd", {{"encryptionKey", ""}, {"cluster", "devnet"}})});
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0], err("Unseal failure: encryption key must not be empty"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "wallets.db"));
}

}  // namespace
}  // namespace pelmor::testing
