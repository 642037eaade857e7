#pragma once
// Test fixture: a data folder with an encrypted database created through the driver, a loopback
// server standing in for the RPC node (it answers every request with a balance), and helpers to
// start drivers on that folder and to read the database file directly afterwards.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "driver_process.h"
#include "platform/sqlite/connection.h"
#include "testing/loopback_server.h"

namespace pelmor::testing {

// One request line.
inline std::string request(const std::string& command, const nlohmann::json& arguments = nlohmann::json::object()) {
    return nlohmann::json{{"cmd", command}, {"args", arguments}}.dump();
}

class DriverDatabase : public ::testing::Test {
protected:
    static constexpr const char* KEY = "5d0c2e7a9b1f48c3a6e4d2b8f0a7c5e35d0c2e7a9b1f48c3a6e4d2b8f0a7c5e3";

    void SetUp() override {
        static std::atomic<int> s_counter{0};
        m_dir = std::filesystem::temp_directory_path() /
                ("pelmor-hardening-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "store.json") << nlohmann::json{{"db_path", database_path().string()}}.dump();
        m_node.answer_with(ScriptedAnswer::json(
            200, R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":1},"value":5000000}})"));
        const std::string rpc = m_node.origin();
        m_environment = {"PELMOR_DATA_DIR=" + m_dir.string(), "PELMOR_RPC_DEVNET=" + rpc + "/devnet",
                         "PELMOR_RPC_TESTNET=" + rpc + "/testnet", "PELMOR_RPC_MAINNET=" + rpc + "/mainnet"};
        auto driver = start({});
        driver->write_line(request("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", "devnet"}}));
        driver->close_input();
        auto answer = driver->read_answer();
        ASSERT_TRUE(answer && answer->contains("ok")) << (answer ? answer->dump() : "no answer");
        ASSERT_EQ(driver->wait(), 0);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path database_path() const { return m_dir / "pelmor.db"; }

    // A driver on the data folder; its standard error goes to stderr-N.txt there.
    std::unique_ptr<DriverProcess> start(const std::vector<std::string>& flags) {
        auto path = m_dir / ("stderr-" + std::to_string(m_started++) + ".txt");
        m_stderr_files.push_back(path);
        return std::make_unique<DriverProcess>(flags, m_environment, path);
    }
    // Unseals in a --concurrent driver and waits for the answer, so that what follows meets an
    // open session.
    std::unique_ptr<DriverProcess> start_unsealed() {
        auto driver = start({"--concurrent"});
        driver->write_line(request("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}));
        auto answer = driver->read_answer();
        EXPECT_TRUE(answer && answer->contains("ok")) << (answer ? answer->dump() : "no answer");
        return driver;
    }
    // Every line that the drivers started so far wrote to standard error.
    std::vector<std::string> stderr_lines() const {
        std::vector<std::string> lines;
        for (const auto& path : m_stderr_files) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }

    // The database file opened directly with the key (a rolled-back journal is applied here).
    std::unique_ptr<sqlite::Connection> open_database() const {
        auto connection = sqlite::Connection::open_encrypted(
            database_path(), sqlite::Connection::OpenMode::ReadWriteExisting,
            std::span(reinterpret_cast<const uint8_t*>(KEY), std::char_traits<char>::length(KEY)));
        EXPECT_TRUE(connection.ok());
        return connection ? std::move(connection).value() : nullptr;
    }
    static std::vector<std::string> texts(sqlite::Connection& connection, std::string_view query) {
        return connection.query_all(query, {}, [](const sqlite::Row& row) { return row.text(0); }).value();
    }

    std::filesystem::path m_dir;
    LoopbackServer m_node;
    std::vector<std::string> m_environment;
    std::vector<std::filesystem::path> m_stderr_files;
    int m_started = 0;
};

}  // namespace pelmor::testing
