// The RPC status, the SOL balance and the SOL transfer with its provider fee, against the local
// test chain.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace pelmor::testing {
namespace {

using app::testing::invoke_and_wait;
using nlohmann::ordered_json;
using solana::Keypair;
using solana::Pubkey;

class RpcStatusTest : public ChainSessionTest {};

TEST_F(RpcStatusTest, HealthyNodeReportsLatencyAndCluster) {
    ordered_json status = answer_of(invoke_and_wait("rpc_status_cmd", "{}"));
    ASSERT_TRUE(status.is_object()) << status;
    std::vector<std::string> keys;
    for (const auto& item : status.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "cluster", "ok", "latency_ms", "last_error"}));
    EXPECT_EQ(status["url"], m_url);
    EXPECT_EQ(status["cluster"], "devnet");
    EXPECT_EQ(status["ok"], true);
    EXPECT_TRUE(status["latency_ms"].is_number_unsigned());
    EXPECT_TRUE(status["last_error"].is_null());
    EXPECT_EQ(methods(test_chain::request_log(m_url)), std::vector<std::string>{"getHealth"});
}

TEST_F(RpcStatusTest, UnhealthyAndUnreachableNodesAreReportedNotFailed) {
    test_chain::set_unhealthy(m_url, true);
    ordered_json unhealthy = answer_of(invoke_and_wait("rpc_status_cmd", "{}"));
    ASSERT_TRUE(unhealthy.is_object()) << unhealthy;
    EXPECT_EQ(unhealthy["ok"], false);
    EXPECT_TRUE(unhealthy["latency_ms"].is_null());
    EXPECT_EQ(unhealthy["last_error"].get<std::string>().rfind("RPC response error -32005: ", 0), 0u) << unhealthy;

    const std::string closed = closed_loopback_url("/private-node");
    session::set_session_rpc_url(closed);
    ordered_json unreachable = answer_of(invoke_and_wait("rpc_status_cmd", "{}"));
    ASSERT_TRUE(unreachable.is_object()) << unreachable;
    EXPECT_EQ(unreachable["url"], closed);
    EXPECT_EQ(unreachable["cluster"], "custom");
    EXPECT_EQ(unreachable["ok"], false);
    EXPECT_TRUE(unreachable["latency_ms"].is_null());
    EXPECT_FALSE(unreachable["last_error"].get<std::string>().empty());
}

TEST_F(RpcStatusTest, WithoutSessionUrlTheMainnetSettingIsProbed) {
    const std::string mainnet = test_chain::new_url("mainnet");
    ScopedEnv setting("PELMOR_RPC_MAINNET", mainnet);
    session::clear_session();  // no database and no URL: the status needs neither
    ordered_json status = answer_of(invoke_and_wait("rpc_status_cmd", "{}"));
    EXPECT_EQ(status["url"], mainnet);
    EXPECT_EQ(status["cluster"], "mainnet-beta");
    EXPECT_EQ(status["ok"], true);
    EXPECT_EQ(methods(test_chain::request_log(mainnet)), std::vector<std::string>{"getHealth"});
}

class SolBalanceTest : public ChainSessionTest {};

TEST_F(SolBalanceTest, AnswersSolOfTheAddress) {
    const Pubkey one_lamport = Keypair::generate().pubkey();
    // Below the rent-exempt minimum an airdrop is refused: write the account directly.
    test_chain::control(m_url, "pelmor_setAccount", nlohmann::json::array({one_lamport.to_base58(), {{"lamports", 1}}}));
    const Pubkey funded = Keypair::generate().pubkey();
    test_chain::airdrop(m_url, funded, 2'500'000'000);
    const struct {
        std::string pubkey;
        double sol;
    } cases[] = {{one_lamport.to_base58(), 1e-9}, {funded.to_base58(), 2.5}, {Keypair::generate().pubkey().to_base58(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pubkey);
        ordered_json answer = answer_of(invoke_and_wait("get_sol_balance_cmd", ordered_json{{"pubkey", c.pubkey}}.dump()));
        ASSERT_TRUE(answer.is_number()) << answer;
        EXPECT_EQ(answer.get<double>(), c.sol);
    }
}

TEST_F(SolBalanceTest, RunsInPlaceOnTheDispatchingThread) {
    auto channel = std::make_shared<app::AnswerChannel>([](app::Answer) {});
    app::Invoke invoke{"get_sol_balance_cmd", {{"pubkey", Keypair::generate().pubkey().to_base58()}}, channel, {}};
    ASSERT_TRUE(app::dispatch_command(std::move(invoke)));
    EXPECT_TRUE(channel->answered());
}

TEST_F(SolBalanceTest, BadKeysAndFailedRequestsAnswerTheirTexts) {
    const std::string key = Keypair::generate().pubkey().to_base58();
    for (const std::string& bad : {" " + key, key + " ", key.substr(0, 20), key + key.substr(0, 1), std::string("0OIl"), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(answer_of(invoke_and_wait("get_sol_balance_cmd", ordered_json{{"pubkey", bad}}.dump())),
                  "Invalid public key");
    }
    EXPECT_TRUE(test_chain::request_log(m_url).empty());

    test_chain::fail_next(m_url, 1, "rpc");
    ordered_json failed = answer_of(invoke_and_wait("get_sol_balance_cmd", ordered_json{{"pubkey", key}}.dump()));
    ASSERT_TRUE(failed.is_string());
    EXPECT_EQ(failed.get<std::string>().rfind("RPC response error -32603", 0), 0u) << failed;

    EXPECT_EQ(answer_of(invoke_and_wait("get_sol_balance_cmd", R"({"pubkey": 5})")),
              "invalid args `pubkey` for command `get_sol_balance_cmd`: invalid type: integer `5`, expected a string");
}

TEST_F(SolBalanceTest, WithoutSessionUrlTheDevnetSettingIsAsked) {
    const std::string devnet = test_chain::new_url("devnet");
    ScopedEnv setting("PELMOR_RPC_DEVNET", devnet);
    session::clear_session();
    const Pubkey funded = Keypair::generate().pubkey();
    test_chain::airdrop(devnet, funded, SOL);
    test_chain::request_log(devnet, /*clear=*/true);
    EXPECT_EQ(answer_of(invoke_and_wait("get_sol_balance_cmd", ordered_json{{"pubkey", funded.to_base58()}}.dump())),
              1.0);
    EXPECT_EQ(methods(test_chain::request_log(devnet)), std::vector<std::string>{"getBalance"});
}

}  // namespace
}  // namespace pelmor::testing
