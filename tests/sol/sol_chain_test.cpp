// The RPC status, the SOL balance and the SOL transfer with its provider fee, against the local
// test chain.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "chain_fixture.h"
#include "testing/first_ready.h"
#include "domains/transaction/manager.h"
#include "platform/crypto/base64.h"
#include "platform/solana/transaction.h"

namespace pelmor::testing {
namespace {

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

TEST_F(SolBalanceTest, BadKeysAndFailedRequestsAnswerTheirTexts) {
    const std::string key = Keypair::generate().pubkey().to_base58();
    // Too long is padded past 44 characters: a 43-character key with one more character can
    // still decode to 32 bytes, which would be a valid (other) key.
    const std::string too_long = key + key.substr(0, 45 - key.size());
    for (const std::string& bad : {" " + key, key + " ", key.substr(0, 20), too_long, std::string("0OIl"), std::string()}) {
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
    clear_request_log(devnet);
    EXPECT_EQ(answer_of(invoke_and_wait("get_sol_balance_cmd", ordered_json{{"pubkey", funded.to_base58()}}.dump())),
              1.0);
    EXPECT_EQ(methods(test_chain::request_log(devnet)), std::vector<std::string>{"getBalance"});
}

class SolTransferTest : public ChainSessionTest {
protected:
    void SetUp() override {
        ChainSessionTest::SetUp();
        // The fee receiver already holds the rent-exempt minimum, as the real one does.
        m_fee_receiver = Keypair::generate().pubkey();
        test_chain::airdrop(m_url, m_fee_receiver, RENT_EXEMPT_MINIMUM);
        m_fee_setting.emplace("PELMOR_FEE_RECEIVER", m_fee_receiver.to_base58());
    }

    static testing::InvokeOutcome transfer(const std::string& wallet_id, const std::string& recipient,
                                                double amount, std::optional<std::string> note = std::nullopt) {
        ordered_json arguments{{"senderWalletId", wallet_id}, {"recipientPubkey", recipient}, {"amountSol", amount}};
        if (note)
            arguments["note"] = *note;
        return invoke_and_wait("transfer_sol_to_sol", arguments.dump());
    }
    static std::vector<std::string> stages(const testing::InvokeOutcome& outcome) {
        std::vector<std::string> result;
        for (const auto& payload : payloads(outcome, "sol-transfer-progress"))
            result.push_back(payload.get<std::string>());
        EXPECT_EQ(payloads(outcome, "sol-transfer-progress").size(), outcome.events.size());
        return result;
    }
    uint64_t balance(const Pubkey& key) const { return test_chain::client(m_url).get_balance(key).value(); }
    std::vector<transaction::TransactionRecord> log_rows() const {
        return transaction::TransactionManager::create().value().list(200, 0).value();
    }
    int64_t pending_count() const { return count("SELECT COUNT(*) FROM pending_transfers"); }
    static testing::InvokeOutcome settle() { return invoke_and_wait("settle_pending_transfers", "{}"); }
    size_t sends() const {
        auto all = methods(test_chain::request_log(m_url));
        return static_cast<size_t>(std::count(all.begin(), all.end(), "sendTransaction"));
    }

    Pubkey m_fee_receiver;
    std::optional<ScopedEnv> m_fee_setting;
};

const std::vector<std::string> ALL_STAGES = {"starting",           "loading_vault",       "fetching_blockhash",
                                             "building_transaction", "sending_transaction", "logging",
                                             "done"};

TEST_F(SolTransferTest, MovesAmountLessFeeToRecipientAndFeeToReceiverInOneTransaction) {
    const Keypair sender = test_chain::funded_keypair(m_url, 5 * SOL);
    const std::string wallet_id = add_wallet(sender);
    const Pubkey recipient = Keypair::generate().pubkey();

    auto outcome = transfer(wallet_id, recipient.to_base58(), 1.0, "rent");
    ordered_json answer = answer_of(outcome);
    ASSERT_TRUE(answer.is_object()) << answer;
    ASSERT_EQ(answer.size(), 1u);
    const std::string signature = answer["signature"];
    EXPECT_EQ(stages(outcome), ALL_STAGES);

    EXPECT_EQ(balance(recipient), 999'850'000u);
    EXPECT_EQ(balance(m_fee_receiver), RENT_EXEMPT_MINIMUM + 150'000);
    EXPECT_EQ(balance(sender.pubkey()), 4 * SOL - 5'000);  // one signature's network fee
    EXPECT_EQ(sends(), 1u);

    // The one transaction holds exactly the two transfers, the recipient's first.
    std::optional<solana::Transaction> sent;
    for (const auto& entry : test_chain::request_log(m_url))
        if (entry["method"] == "sendTransaction")
            sent = solana::Transaction::deserialize(
                       crypto::base64_decode(entry["params"][0].get<std::string>()).value())
                       .value();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->signatures.size(), 1u);
    EXPECT_EQ(sent->message.account_keys.front(), sender.pubkey());
    EXPECT_EQ(sent->message.decompile(),
              (std::vector<solana::Instruction>{solana::system::transfer(sender.pubkey(), recipient, 999'850'000),
                                                solana::system::transfer(sender.pubkey(), m_fee_receiver, 150'000)}));

    auto rows = log_rows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.tx_id, signature);
    EXPECT_EQ(row.watched_address, sender.pubkey().to_base58());
    EXPECT_EQ(row.mint, "SOL");
    EXPECT_EQ(row.symbol, "SOL");
    EXPECT_EQ(row.network, "solana");
    EXPECT_EQ(row.direction, "out");
    EXPECT_EQ(row.status, "success");
    EXPECT_EQ(row.amount, 1'000'000'000);
    // The fee the chain took from the sender, as its balance above shows.
    EXPECT_EQ(row.network_fee, 5'000);
    EXPECT_EQ(row.provider_fee, 150'000);
    EXPECT_EQ(row.native_fee_symbol, "SOL");
    EXPECT_EQ(row.token_decimals, 9);
    EXPECT_EQ(row.from_address, sender.pubkey().to_base58());
    EXPECT_EQ(row.to_address, recipient.to_base58());
    EXPECT_GT(row.timestamp.value_or(0), 1'700'000'000);
    EXPECT_FALSE(row.internal);
    EXPECT_FALSE(row.raw_data);
    EXPECT_EQ(row.note, "rent");
    EXPECT_EQ(row.cluster, "devnet");
}

TEST_F(SolTransferTest, SmallestAmountThatPaysTheRecipientSendsOneLamport) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const Keypair recipient = test_chain::funded_keypair(m_url, RENT_EXEMPT_MINIMUM);

    // 150000.1 lamports round to the fee itself: nothing would be left for the recipient.
    for (double amount : {0.00015, 0.0001500001}) {
        SCOPED_TRACE(amount);
        auto refused = transfer(wallet_id, recipient.pubkey().to_base58(), amount);
        EXPECT_EQ(answer_of(refused), "amount too small (<= provider fee)");
        EXPECT_EQ(stages(refused), (std::vector<std::string>{"starting", "loading_vault"}));
    }
    EXPECT_EQ(sends(), 0u);

    auto sent = transfer(wallet_id, recipient.pubkey().to_base58(), 0.0001500005, "");
    ASSERT_TRUE(answer_of(sent).is_object()) << answer_of(sent);
    EXPECT_EQ(balance(recipient.pubkey()), RENT_EXEMPT_MINIMUM + 1);
    EXPECT_EQ(balance(m_fee_receiver), RENT_EXEMPT_MINIMUM + 150'000);
    auto rows = log_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].amount, 150'001);
    EXPECT_EQ(rows[0].note, "");  // an empty note stays an empty text
}

TEST_F(SolTransferTest, LogRowNamesTheClusterOfTheEndpointUsed) {
    const Keypair sender = test_chain::funded_keypair(m_url, 5 * SOL);
    const std::string wallet_id = add_wallet(sender);
    const std::string recipient = Keypair::generate().pubkey().to_base58();

    const std::string testnet = test_chain::new_url("testnet");
    session::set_session_rpc_url(testnet);
    ASSERT_TRUE(answer_of(transfer(wallet_id, recipient, 0.01)).is_object());

    // Without a session URL the transfer goes to the devnet setting, and the row says so.
    const std::string devnet = test_chain::new_url("devnet");
    ScopedEnv setting("PELMOR_RPC_DEVNET", devnet);
    reopen_without_rpc_url();
    auto outcome = transfer(wallet_id, recipient, 0.02);
    ASSERT_TRUE(answer_of(outcome).is_object()) << answer_of(outcome);
    EXPECT_EQ(sends(), 0u);  // nothing went to the session's old URL
    auto devnet_methods = methods(test_chain::request_log(devnet));
    EXPECT_EQ(std::count(devnet_methods.begin(), devnet_methods.end(), "sendTransaction"), 1);

    auto rows = log_rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.cluster, row.amount == 10'000'000 ? "testnet" : "devnet");
        EXPECT_FALSE(row.note);  // no note argument: NULL
    }
}

TEST_F(SolTransferTest, RefusalsComeInCheckOrderWithTheStagesSentSoFar) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const std::string watch_only = add_wallet(Keypair::generate().pubkey().to_base58(), std::nullopt);
    const std::string evm = add_wallet("0x" + std::string(40, 'a'), "0x" + std::string(64, '1'), "evm_secp256k1");
    const std::string recipient = Keypair::generate().pubkey().to_base58();
    const std::vector<std::string> vault_stages = {"starting", "loading_vault"};

    struct Case {
        std::string wallet;
        std::string recipient;
        double amount;
        std::string answer;  // a prefix of the answer
    };
    const Case cases[] = {
        {"nope", recipient, 0, "Wallet not found: nope"},  // the wallet is checked before the amount
        {watch_only, recipient, 1, "Wallet not found: " + watch_only},
        {evm, recipient, 1, "invalid sender secret key: "},
        // Not trimmed: leading blanks make the text too long before any character is looked at
        // (padded past 44 characters, since a random key may be only 43 long).
        {wallet_id, std::string(45 - recipient.size(), ' ') + recipient, 1,
         "invalid recipient pubkey: String is the wrong size"},
        {wallet_id, "0" + recipient.substr(1), 1, "invalid recipient pubkey: Invalid Base58 string"},
        {wallet_id, recipient.substr(0, 20), 0, "invalid recipient pubkey: String is the wrong size"},
        {wallet_id, recipient, 0, "amount must be > 0"},
        {wallet_id, recipient, -1, "amount must be > 0"},
        // More lamports than 64 bits hold: never built (a saturated amount would have gone out).
        {wallet_id, recipient, 1e300, "amount out of range"},
        {wallet_id, recipient, 18446744073.709551616, "amount out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto outcome = transfer(c.wallet, c.recipient, c.amount);
        ordered_json answer = answer_of(outcome);
        ASSERT_TRUE(answer.is_string()) << answer;
        EXPECT_EQ(answer.get<std::string>().rfind(c.answer, 0), 0u) << answer;
        EXPECT_EQ(stages(outcome), vault_stages);
    }
    EXPECT_TRUE(test_chain::request_log(m_url).empty());
    EXPECT_TRUE(log_rows().empty());
}

TEST_F(SolTransferTest, NetworkFailuresFollowTheirStagesAndLeaveNoRow) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const std::string recipient = Keypair::generate().pubkey().to_base58();
    const std::vector<std::string> until_blockhash = {"starting", "loading_vault", "fetching_blockhash"};

    test_chain::fail_next(m_url, 1, "rpc");
    auto no_blockhash = transfer(wallet_id, recipient, 0.1);
    EXPECT_EQ(answer_of(no_blockhash).get<std::string>().rfind("blockhash: RPC response error -32603", 0), 0u)
        << answer_of(no_blockhash);
    EXPECT_EQ(stages(no_blockhash), until_blockhash);

    {
        ScopedEnv bad_receiver("PELMOR_FEE_RECEIVER", "not-a-key");
        auto outcome = transfer(wallet_id, recipient, 0.1);
        EXPECT_EQ(answer_of(outcome), "fee receiver pubkey invalid: Invalid Base58 string");
        EXPECT_EQ(stages(outcome), until_blockhash);
    }

    test_chain::set_transaction_mode(m_url, "drop", /*expire_blockhash=*/true);
    auto expired = transfer(wallet_id, recipient, 0.1);
    EXPECT_EQ(answer_of(expired).get<std::string>().rfind(
                  "send_and_confirm_transaction: expired, not executed, you may send it again (the node is at block "
                  "height ",
                  0),
              0u)
        << answer_of(expired);
    EXPECT_EQ(stages(expired), (std::vector<std::string>{"starting", "loading_vault", "fetching_blockhash",
                                                         "building_transaction", "sending_transaction"}));
    test_chain::set_transaction_mode(m_url, "normal");

    // A fee receiver that is no account on the cluster would be left below the rent-exempt
    // minimum by the fee: the text names it. A new recipient left below it keeps the chain's text.
    {
        const Pubkey absent = Keypair::generate().pubkey();
        ScopedEnv new_receiver("PELMOR_FEE_RECEIVER", absent.to_base58());
        auto outcome = transfer(wallet_id, recipient, 0.1);
        EXPECT_EQ(answer_of(outcome), "send_and_confirm_transaction: the provider fee receiver " + absent.to_base58() +
                                          " would be left below the rent-exempt minimum: PELMOR_FEE_RECEIVER must "
                                          "name an existing account on this cluster");
        EXPECT_EQ(stages(outcome), (std::vector<std::string>{"starting", "loading_vault", "fetching_blockhash",
                                                             "building_transaction", "sending_transaction"}));
    }
    auto poor_recipient = transfer(wallet_id, Keypair::generate().pubkey().to_base58(), 0.0002);
    const std::string poor_text = answer_of(poor_recipient).get<std::string>();
    EXPECT_EQ(poor_text.rfind("send_and_confirm_transaction: RPC response error -32002: Transaction simulation failed: "
                              "Transaction results in an account (",
                              0),
              0u)
        << poor_text;
    EXPECT_EQ(poor_text.find("fee receiver"), std::string::npos);
    EXPECT_EQ(balance(m_fee_receiver), RENT_EXEMPT_MINIMUM);

    // The chain refuses a transfer the sender cannot pay.
    auto too_much = transfer(wallet_id, recipient, 1e9);
    EXPECT_EQ(answer_of(too_much).get<std::string>().rfind("send_and_confirm_transaction: ", 0), 0u)
        << answer_of(too_much);
    EXPECT_TRUE(log_rows().empty());
    // Each of them is known not to land: none waits among the pending transfers.
    EXPECT_EQ(pending_count(), 0);
}

// A transfer whose node stops answering after it took the transaction is not called failed: the
// answer says the outcome is unknown and names the signature, and the transfer waits among the
// pending ones until the chain has an answer. A settlement then logs the finalized one as the
// transfer would have, drops the one that expired, and keeps what it cannot judge.
TEST_F(SolTransferTest, AnUnknownOutcomeIsSettledOnceTheChainAnswers) {
    // Two payers: a payer whose transfer may still land sends nothing more until it is settled.
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const std::string second_wallet_id = add_wallet(test_chain::funded_keypair(m_url, SOL));
    const Pubkey recipient = Keypair::generate().pubkey();
    const auto unknown_transfer = [&](const char* mode, double amount, const std::string& payer) {
        test_chain::set_transaction_mode(m_url, mode);
        test_chain::set_send_faults(m_url, "close");
        auto outcome = transfer(payer, recipient.to_base58(), amount, "rent");
        test_chain::fail_next(m_url, 0);  // the node is back
        EXPECT_EQ(stages(outcome), (std::vector<std::string>{"starting", "loading_vault", "fetching_blockhash",
                                                             "building_transaction", "sending_transaction"}));
        const std::string text = answer_of(outcome).get<std::string>();
        const std::string head = "send_and_confirm_transaction: outcome unknown for signature ";
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with("; look it up before sending again")) << text;
        return text.substr(head.size(), text.find(':', head.size()) - head.size());
    };
    const std::string landing = unknown_transfer("hold", 0.02, wallet_id);
    const std::string never = unknown_transfer("drop", 0.03, second_wallet_id);
    EXPECT_TRUE(log_rows().empty());
    EXPECT_EQ(pending_count(), 2);
    // Another cluster's pending transfer: this node cannot tell anything of it.
    ASSERT_TRUE(m_db->execute(
        "INSERT INTO pending_transfers (tx_id, from_address, to_address, mint, symbol, amount, token_decimals, "
        "provider_fee, cluster, timestamp, last_valid_block_height) "
        "VALUES ('elsewhere', 'a', 'b', 'SOL', 'SOL', 1, 9, 150000, 'testnet', 1, 1)"));

    // Neither has an answer yet: one is held, the other's blockhash is still valid.
    EXPECT_EQ(answer_of(settle()), (ordered_json{{"logged", 0}, {"dropped", 0}, {"pending", 3}}));
    test_chain::set_send_faults(m_url, std::nullopt);
    test_chain::fail_next(m_url, 1, "close");
    EXPECT_EQ(answer_of(settle()).get<std::string>().rfind("error sending request: ", 0), 0u);
    EXPECT_EQ(pending_count(), 3);

    ASSERT_EQ(test_chain::release_held(m_url), 1);
    test_chain::expire_blockhashes(m_url);
    // A node whose statuses do not say how the transaction ended is no answer: nothing is logged
    // (the dropped transfer never ran) and every transfer stays pending.
    const std::pair<ordered_json, std::string> unreadable[] = {
        {{{"slot", 5}}, "invalid RPC response: signature status without confirmations"},
        {{{"slot", 5}, {"confirmations", nullptr}, {"err", nullptr}, {"status", {{"Err", "AccountInUse"}}},
          {"confirmationStatus", "finalized"}},
         "invalid RPC response: signature status whose status and err disagree"},
        {{{"slot", 5}, {"confirmations", nullptr}, {"confirmationStatus", "finalized"}},
         "invalid RPC response: signature status without err"},
        {{{"slot", 5}, {"confirmations", nullptr}, {"err", nullptr}, {"confirmationStatus", "confirmed"}},
         "invalid RPC response: signature status whose confirmationStatus and confirmations disagree"},
    };
    for (const auto& [entry, text] : unreadable) {
        SCOPED_TRACE(text);
        test_chain::set_status_answer(m_url, entry);
        EXPECT_EQ(answer_of(settle()), text);
        EXPECT_TRUE(log_rows().empty());
        EXPECT_EQ(pending_count(), 3);
    }
    test_chain::set_status_answer(m_url, nullptr);
    EXPECT_EQ(answer_of(settle()), (ordered_json{{"logged", 1}, {"dropped", 1}, {"pending", 1}}));
    EXPECT_EQ(balance(recipient), 20'000'000u - 150'000u);
    auto rows = log_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tx_id, landing);
    EXPECT_NE(rows[0].tx_id, never);
    EXPECT_EQ(rows[0].amount, 20'000'000);
    EXPECT_EQ(rows[0].provider_fee, 150'000);
    EXPECT_EQ(rows[0].from_address, sender.pubkey().to_base58());
    EXPECT_EQ(rows[0].to_address, recipient.to_base58());
    EXPECT_EQ(rows[0].status, "success");
    EXPECT_EQ(rows[0].note, "rent");
    EXPECT_EQ(rows[0].cluster, "devnet");
    // The pending row keeps no fee: it is logged with the one signature's fee every transfer pays.
    EXPECT_EQ(rows[0].network_fee, 5'000);
    EXPECT_EQ(pending_count(), 1);
    // Settled once: asking again writes nothing new.
    EXPECT_EQ(answer_of(settle()), (ordered_json{{"logged", 0}, {"dropped", 0}, {"pending", 1}}));
}

// After "outcome unknown" the payer sends nothing more: the pending transfer is named (by the list
// the transfer page reads), another transfer from that payer is refused before anything reaches
// the node, and once one settlement finds it finalized, the payer sends again.
TEST_F(SolTransferTest, APayerWhoseTransferMayStillLandSendsNothingMoreUntilItIsSettled) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const Pubkey recipient = Keypair::generate().pubkey();
    test_chain::set_transaction_mode(m_url, "hold");
    test_chain::set_send_faults(m_url, "close");
    const std::string first = answer_of(transfer(wallet_id, recipient.to_base58(), 0.3)).get<std::string>();
    test_chain::fail_next(m_url, 0);
    ASSERT_NE(first.find("outcome unknown for signature "), std::string::npos) << first;
    const ordered_json listed =
        answer_of(invoke_and_wait("pending_transfers_from", ordered_json{{"publicKey", sender.pubkey().to_base58()}}.dump()));
    ASSERT_EQ(listed.size(), 1u) << listed;
    const std::string signature = listed[0]["signature"];
    EXPECT_NE(first.find(signature), std::string::npos);
    EXPECT_EQ(listed[0]["amount"], 300'000'000);
    EXPECT_EQ(listed[0]["symbol"], "SOL");
    EXPECT_EQ(listed[0]["token_decimals"], 9);
    EXPECT_EQ(answer_of(invoke_and_wait("pending_transfers_from", ordered_json{{"publicKey", recipient.to_base58()}}.dump())),
              ordered_json::array());

    // A second transfer while the first is held: refused with its signature, nothing sent.
    const size_t sent = sends();
    auto again = transfer(wallet_id, recipient.to_base58(), 0.3);
    const std::string refused = answer_of(again).get<std::string>();
    EXPECT_EQ(refused.rfind("a transfer from this wallet may still land", 0), 0u) << refused;
    EXPECT_NE(refused.find(signature), std::string::npos) << refused;
    EXPECT_EQ(sends(), sent);

    // Settled on demand: pending while held, logged once the chain executed it.
    const auto settle_one = [&] {
        return answer_of(invoke_and_wait("settle_pending_transfer", ordered_json{{"signature", signature}}.dump()));
    };
    EXPECT_EQ(settle_one(), "pending");
    ASSERT_EQ(test_chain::release_held(m_url), 1);
    test_chain::set_transaction_mode(m_url, "normal");
    EXPECT_EQ(settle_one(), "logged");
    EXPECT_EQ(settle_one(), "logged");  // settled before: its row is in the log
    EXPECT_EQ(pending_count(), 0);
    EXPECT_EQ(balance(recipient), 300'000'000u - 150'000u);
    EXPECT_TRUE(answer_of(transfer(wallet_id, recipient.to_base58(), 0.01)).is_object());
    EXPECT_EQ(sends(), sent + 1);
}

// The guard against paying twice fails closed: with the pending transfers unreadable no transfer
// leaves the payer, before the node is asked.
TEST_F(SolTransferTest, WithThePendingTransfersUnreadableNothingIsSent) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const Pubkey recipient = Keypair::generate().pubkey();
    clear_request_log(m_url);
    ASSERT_TRUE(m_db->execute("DROP TABLE pending_transfers"));
    auto refused = transfer(wallet_id, recipient.to_base58(), 0.1);
    EXPECT_EQ(answer_of(refused),
              "no transfer is sent while it cannot be known whether an earlier one from this wallet may still land: "
              "the pending transfers could not be read (SQLite failure: `no such table: pending_transfers`)");
    EXPECT_EQ(stages(refused), (std::vector<std::string>{"starting", "loading_vault"}));
    EXPECT_TRUE(test_chain::request_log(m_url).empty());
    EXPECT_EQ(balance(recipient), 0u);
}

// Two transfers from one payer started at once, both past the first check before either is kept:
// the check and the record of each are one step, so one goes out and the other is refused with its
// signature.
TEST_F(SolTransferTest, OfTwoTransfersStartedAtOnceFromOnePayerOnlyOneIsSent) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const Pubkey recipient = Keypair::generate().pubkey();
    test_chain::set_transaction_mode(m_url, "hold");
    // Each waits for its blockhash a while, well after both read the pending transfers.
    test_chain::set_delay(m_url, std::chrono::milliseconds(200));
    clear_request_log(m_url);
    const auto send = [&] { return transfer(wallet_id, recipient.to_base58(), 0.2); };
    std::array<std::future<testing::InvokeOutcome>, 2> transfers = {std::async(std::launch::async, send),
                                                                    std::async(std::launch::async, send)};
    const std::optional<size_t> refused = pelmor::testing::first_ready(transfers, std::chrono::seconds(30));
    ASSERT_TRUE(refused);
    const std::string refusal = answer_of(transfers[*refused].get()).get<std::string>();
    EXPECT_EQ(refusal.rfind("a transfer from this wallet may still land", 0), 0u) << refusal;
    test_chain::set_delay(m_url, std::chrono::milliseconds(0));
    for (int spin = 0; spin < 1000 && test_chain::release_held(m_url) == 0; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    test_chain::set_transaction_mode(m_url, "normal");
    const ordered_json sent = answer_of(transfers[1 - *refused].get());
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_NE(refusal.find("(signature " + sent["signature"].get<std::string>() + ")"), std::string::npos) << refusal;
    EXPECT_EQ(sends(), 1u);
    EXPECT_EQ(balance(recipient), 200'000'000u - 150'000u);
}

// The node took the transfer and something in its stead answered the send with no signature: a
// gateway's 502 (a JSON body or not), the node's internal error, an unreadable body. The transfer
// landed, so it is never called failed: the answer says its outcome is unknown, it stays pending,
// and a settlement logs it.
TEST_F(SolTransferTest, AnAnswerAfterTheNodeTookTheTransferLeavesItUnknownAndPending) {
    const Keypair sender = test_chain::funded_keypair(m_url, 5 * SOL);
    const std::string wallet_id = add_wallet(sender);
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string content_type;
        std::string reason;  // after "outcome unknown for signature SIG: "
    };
    const Case cases[] = {
        {"gateway error with a JSON body", 502, R"({"jsonrpc":"2.0","error":{"message":""},"id":null})",
         "application/json", "HTTP status 502: RPC response error ?: "},
        {"gateway error with an HTML body", 502, "<html>Bad Gateway</html>", "text/html", "HTTP status 502"},
        {"node's internal error", 200, R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"Internal error"},"id":1})",
         "application/json", "RPC response error -32603: Internal error"},
        {"unreadable body", 200, "{\"jsonrpc\"", "application/json", "invalid RPC response: not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pubkey recipient = Keypair::generate().pubkey();
        test_chain::answer_send_with(m_url, c.status, c.body, c.content_type);
        auto outcome = transfer(wallet_id, recipient.to_base58(), 0.5);
        const std::string text = answer_of(outcome).get<std::string>();
        const std::string head = "send_and_confirm_transaction: outcome unknown for signature ";
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(": " + c.reason + "; look it up before sending again")) << text;
        EXPECT_EQ(stages(outcome), (std::vector<std::string>{"starting", "loading_vault", "fetching_blockhash",
                                                             "building_transaction", "sending_transaction"}));
        EXPECT_EQ(balance(recipient), 500'000'000u - 150'000u);
        EXPECT_EQ(pending_count(), 1);
        EXPECT_EQ(answer_of(settle()), (ordered_json{{"logged", 1}, {"dropped", 0}, {"pending", 0}}));
    }
    EXPECT_EQ(log_rows().size(), std::size(cases));
}

// A node that ran the transfer and then answered its send with a refusal (a failed preflight) is
// not believed: it knows the signature, so the transfer is awaited and answered as it landed,
// with its log row written and nothing left pending. A node that knows nothing of it is believed.
TEST_F(SolTransferTest, ARefusalAnsweredAfterTheNodeRanTheTransferIsNotBelieved) {
    const Keypair sender = test_chain::funded_keypair(m_url, 5 * SOL);
    const std::string wallet_id = add_wallet(sender);
    const Pubkey recipient = Keypair::generate().pubkey();
    test_chain::answer_send_with(
        m_url, 200,
        R"({"jsonrpc":"2.0","error":{"code":-32002,"message":"Transaction simulation failed: Blockhash not found"},"id":1})");
    auto outcome = transfer(wallet_id, recipient.to_base58(), 0.5);
    ASSERT_TRUE(answer_of(outcome).is_object()) << answer_of(outcome);
    EXPECT_EQ(balance(recipient), 500'000'000u - 150'000u);
    EXPECT_EQ(log_rows().size(), 1u);
    EXPECT_EQ(pending_count(), 0);

    // The same answer from a node that did not run it: the transfer failed, and nothing is kept.
    const Pubkey second = Keypair::generate().pubkey();
    test_chain::set_transaction_mode(m_url, "drop");
    test_chain::answer_send_with(
        m_url, 200,
        R"({"jsonrpc":"2.0","error":{"code":-32002,"message":"Transaction simulation failed: Blockhash not found"},"id":1})");
    outcome = transfer(wallet_id, second.to_base58(), 0.5);
    EXPECT_EQ(answer_of(outcome), "send_and_confirm_transaction: RPC response error -32002: Transaction simulation "
                                  "failed: Blockhash not found");
    EXPECT_EQ(balance(second), 0u);
    EXPECT_EQ(log_rows().size(), 1u);
    EXPECT_EQ(pending_count(), 0);
    test_chain::set_transaction_mode(m_url, "normal");
}

// A logout while the transfer is awaited: the transfer still completes (its row cannot be written
// then), and the next log-in's settlement writes its row.
TEST_F(SolTransferTest, ATransferThatCompletesAfterLogoutReachesTheLogAtTheNextLogin) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const std::string recipient = Keypair::generate().pubkey().to_base58();
    test_chain::set_transaction_mode(m_url, "hold");
    clear_request_log(m_url);
    ::testing::internal::CaptureStderr();
    auto running = std::async(std::launch::async, [&] { return transfer(wallet_id, recipient, 0.02); });
    for (int spin = 0; spin < 1000 && sends() == 0; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sends(), 1u);
    session::clear_session();
    ASSERT_EQ(test_chain::release_held(m_url), 1);
    auto outcome = running.get();
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answer_of(outcome).is_object()) << answer_of(outcome);
    EXPECT_EQ(stages(outcome), ALL_STAGES);
    EXPECT_EQ(warnings, "warning: transfer_sol_to_sol DB log skipped: TransactionManager::new() failed\n");

    open_session_database();
    session::set_session_rpc_url(m_url);
    EXPECT_TRUE(log_rows().empty());
    EXPECT_EQ(answer_of(settle()), (ordered_json{{"logged", 1}, {"dropped", 0}, {"pending", 0}}));
    auto rows = log_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tx_id, answer_of(outcome)["signature"]);
    EXPECT_EQ(rows[0].amount, 20'000'000);
}

TEST_F(SolTransferTest, WithoutDatabaseNoEventIsSentAndAFailedLogWriteOnlyWarns) {
    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    const std::string recipient = Keypair::generate().pubkey().to_base58();

    ASSERT_TRUE(m_db->execute("DROP TABLE transactions"));
    ::testing::internal::CaptureStderr();
    auto logged_badly = transfer(wallet_id, recipient, 0.1);
    std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answer_of(logged_badly).is_object()) << answer_of(logged_badly);
    EXPECT_EQ(stages(logged_badly), ALL_STAGES);
    EXPECT_EQ(warnings, "warning: transfer_sol_to_sol DB log failed: SQLite failure: `no such table: transactions`\n");

    session::clear_session();
    auto sealed = transfer(wallet_id, recipient, 0.1);
    EXPECT_EQ(answer_of(sealed), "This App hasn't been unsealed yet. ??????");
    EXPECT_TRUE(sealed.events.empty());
}

// Every request once opened a TCP connection of its own (and to an https node a TLS session of
// its own): a login's synchronization of 1,000 wallets opened one per batch, a confirmed transfer
// one per round of its wait. Connections are kept now: one for each command asking at the same
// time.
TEST_F(SolTransferTest, ALoginsSynchronizationAndAConfirmedTransferKeepTheirConnections) {
    constexpr size_t WALLETS = 1000;
    ASSERT_TRUE(m_db->execute("BEGIN"));
    for (size_t i = 0; i < WALLETS; ++i)
        (void)add_wallet(Keypair::generate().pubkey().to_base58(), std::nullopt);
    ASSERT_TRUE(m_db->execute("COMMIT"));
    (void)test_chain::request_log(m_url, /*clear=*/true);

    // What the page runs after a login, both at once.
    auto balances = std::async(std::launch::async, [] { return invoke_and_wait("wallet_sync_all_sol_balances", "{}"); });
    auto accounts = std::async(std::launch::async, [] { return invoke_and_wait("sync_all_accounts", "{}"); });
    const auto balances_done = balances.get();
    const auto accounts_done = accounts.get();
    ASSERT_TRUE(balances_done.answer && balances_done.answer->ok) << answer_of(balances_done);
    ASSERT_TRUE(accounts_done.answer && accounts_done.answer->ok) << answer_of(accounts_done);
    const auto synchronized = test_chain::request_log(m_url);
    // Ten balance batches and twenty of token accounts (fifty wallets each).
    EXPECT_EQ(test_chain::http_requests(synchronized), 30u);
    EXPECT_LE(test_chain::tcp_connections(synchronized), 2u);

    const Keypair sender = test_chain::funded_keypair(m_url, SOL);
    const std::string wallet_id = add_wallet(sender);
    (void)test_chain::request_log(m_url, /*clear=*/true);
    ASSERT_TRUE(answer_of(transfer(wallet_id, Keypair::generate().pubkey().to_base58(), 0.5)).is_object());
    const auto transferred = test_chain::request_log(m_url);
    EXPECT_GE(test_chain::http_requests(transferred), 4u);  // blockhash, send, and a round of the wait
    EXPECT_EQ(test_chain::tcp_connections(transferred), 1u);
}

}  // namespace
}  // namespace pelmor::testing
