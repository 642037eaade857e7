#pragma once
// Test fixture (tests only): an encrypted database file in a temporary data folder, created and
// unsealed through the dispatcher like the page does, with helpers to invoke commands and to look
// at the tables directly. Answers are returned, never printed: they may hold keys or phrases.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/dispatch.h"
#include "session/global_session.h"

namespace pelmor::testing {

class UnsealedDatabase : public ::testing::Test {
protected:
    static constexpr const char* KEY = "9a8b7c6d5e4f30211203f4e5d6c7b8a99a8b7c6d5e4f30211203f4e5d6c7b8a9";
    static constexpr const char* NOT_UNSEALED = "This App hasn't been unsealed yet. ??????";

    void SetUp() override {
        static std::atomic<int> s_counter{0};
        m_dir = std::filesystem::temp_directory_path() /
                ("pelmor-wallets-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("PELMOR_RPC_DEVNET", "http://127.0.0.1:9/devnet", 1);
        ::setenv("PELMOR_RPC_TESTNET", "http://127.0.0.1:9/testnet", 1);
        ::setenv("PELMOR_RPC_MAINNET", "http://127.0.0.1:9/mainnet", 1);
        session::clear_session();
        std::ofstream(m_dir / "store.json") << nlohmann::json{{"db_path", (m_dir / "pelmor.db").string()}}.dump();
        ASSERT_TRUE(call("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", "devnet"}}).ok);
        ASSERT_TRUE(call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}).ok);
    }
    void TearDown() override {
        session::clear_session();
        std::filesystem::remove_all(m_dir);
    }

    // The command's answer through dispatch_command.
    command::Answer call(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object()) const {
        auto outcome = invoke_and_wait(name, arguments.dump(), m_dir);
        if (!outcome.answer)
            return command::Answer{false, nullptr, "no answer"};
        return *outcome.answer;
    }
    // The value of a command expected to succeed (a failure is reported with its error text,
    // which never holds a secret).
    command::OrderedJson ok(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object()) const {
        command::Answer answer = call(name, arguments);
        EXPECT_TRUE(answer.ok) << name << " failed: " << answer.error;
        return answer.value;
    }
    // The error text of a command expected to fail ("<ok>" when it succeeded).
    std::string error(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object()) const {
        command::Answer answer = call(name, arguments);
        return answer.ok ? "<ok>" : answer.error;
    }

    // Direct access to the session's connection, for arranging rows and checking the tables.
    sqlite::Connection& db() const { return *session::session_connection().value(); }
    void sql(const std::string& statements) const { ASSERT_TRUE(db().execute_batch(statements)); }
    int64_t count(const std::string& query) const {
        return db().query_one(query, {}, [](const sqlite::Row& row) { return row.int64(0); }).value();
    }
    std::string text(const std::string& query) const {
        return db().query_one(query, {}, [](const sqlite::Row& row) { return row.text(0); }).value();
    }

    std::filesystem::path m_dir;
};

}  // namespace pelmor::testing
