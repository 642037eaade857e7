#pragma once
// A session for chain tests: an in-memory database with the schema, the session's RPC URL on a
// private path of the local test chain, and helpers that write boxes and wallets directly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/dispatch.h"
#include <atomic>
#include "platform/solana/keypair.h"
#include "schema/migrations.h"
#include "session/global_session.h"
#include "test_chain.h"

namespace pelmor::testing {

// Ids unique within the test process.
inline std::string unique_id(const std::string& prefix) {
    static std::atomic<int> s_next{1};
    return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++);
}

inline constexpr uint64_t SOL = 1'000'000'000;
inline constexpr uint64_t RENT_EXEMPT_MINIMUM = 890'880;

// An http URL on a loopback port that nothing listens on.
inline std::string closed_loopback_url(const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ChainSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session::clear_session();
        m_path = std::filesystem::temp_directory_path() /
                 ("pelmor-sol-" + std::to_string(::getpid()) + "-" + unique_id("db") + ".db");
        open_session_database();
        ASSERT_TRUE(schema::run_migrations(*m_db));
        m_url = test_chain::new_url("devnet");
        session::set_session_rpc_url(m_url);
        m_box_id = add_box("Main");
    }
    void TearDown() override {
        session::clear_session();
        std::filesystem::remove(m_path);
    }

    // Installs a new connection to the test's database file; the session then has no RPC URL.
    void reopen_without_rpc_url() {
        session::clear_session();
        open_session_database();
    }
    void open_session_database() {
        auto connection = sqlite::Connection::open(m_path, sqlite::Connection::OpenMode::ReadWriteCreate).value();
        m_db = connection.get();
        session::set_session_connection(std::move(connection));
    }

    std::string add_box(const std::string& title) const {
        std::string id = unique_id("box");
        EXPECT_TRUE(m_db->execute("INSERT INTO boxes (id, title, description) VALUES (?1, ?2, '')", {id, title}));
        return id;
    }
    // A wallet row, with a vault row when `secret_key` is given.
    std::string add_wallet(const std::string& public_key, const std::optional<std::string>& secret_key,
                           const std::string& scheme = "solana_ed25519") const {
        std::string id = unique_id("wallet");
        EXPECT_TRUE(m_db->execute(
            "INSERT INTO wallets (id, box_id, public_key, title, description, key_scheme) VALUES (?1, ?2, ?3, ?4, '', ?5)",
            {id, m_box_id, public_key, "w-" + id, scheme}));
        if (secret_key) {
            EXPECT_TRUE(m_db->execute("INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) "
                                      "VALUES (?1, ?2, 'imported', ?3)",
                                      {unique_id("vault"), id, *secret_key}));
        }
        return id;
    }
    std::string add_wallet(const solana::Keypair& keypair) const {
        return add_wallet(keypair.pubkey().to_base58(), secret_base58(keypair));
    }
    int64_t count(const std::string& sql) const {
        return m_db->query_one(sql, {}, [](const sqlite::Row& row) { return row.int64(0); }).value();
    }
    // Forgets the requests seen so far on `url`.
    static void clear_request_log(const std::string& url) { (void)test_chain::request_log(url, /*clear=*/true); }
    static std::vector<std::string> methods(const nlohmann::json& log) {
        std::vector<std::string> result;
        for (const auto& entry : log)
            result.push_back(entry["method"].get<std::string>());
        return result;
    }
    static std::vector<nlohmann::ordered_json> payloads(const testing::InvokeOutcome& outcome,
                                                        const std::string& event) {
        std::vector<nlohmann::ordered_json> result;
        for (const auto& [name, payload] : outcome.events)
            if (name == event)
                result.push_back(payload);
        return result;
    }

    std::filesystem::path m_path;
    sqlite::Connection* m_db = nullptr;
    std::string m_url;
    std::string m_box_id;
};

// The answer's value as JSON, or its error text as a JSON string.
inline nlohmann::ordered_json answer_of(const testing::InvokeOutcome& outcome) {
    if (!outcome.answer)
        return "no answer";
    return outcome.answer->ok ? outcome.answer->value : nlohmann::ordered_json(outcome.answer->error);
}

}  // namespace pelmor::testing
