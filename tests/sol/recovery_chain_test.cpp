// Recovery of a box from a seed phrase by scanning the local test chain.
#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "domains/box/db.h"
#include "domains/box/recovery.h"
#include "domains/keys/derivation.h"
#include "session/rpc_client.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;

class SeedRecoveryTest : public ChainSessionTest {
protected:
    void SetUp() override {
        ChainSessionTest::SetUp();
        m_phrase = std::string(box::generate_seed_phrase().view());
    }
    solana::Pubkey account(uint32_t index) const {
        return solana::Pubkey::parse(keys::derive_solana_keypair(m_phrase, index).value().public_key).value();
    }
    void fund(uint32_t index, uint64_t lamports = SOL) const {
        // Below the rent-exempt minimum an airdrop is refused: write the account directly.
        test_chain::control(m_url, "pelmor_setAccount",
                            nlohmann::json::array({account(index).to_base58(), {{"lamports", lamports}}}));
    }

    testing::InvokeOutcome recover(const std::string& title, ordered_json extra = ordered_json::object(),
                                        std::optional<std::string> phrase = std::nullopt) const {
        ordered_json payload{{"title", title}, {"description", "from paper"}, {"seedPhrase", phrase.value_or(m_phrase)}};
        for (const auto& [key, value] : extra.items())
            payload[key] = value;
        return invoke_and_wait("import_box_from_seed_cmd", ordered_json{{"payload", payload}}.dump());
    }
    static std::vector<std::array<uint64_t, 3>> progress(const testing::InvokeOutcome& outcome) {
        std::vector<std::array<uint64_t, 3>> result;
        for (const auto& [name, payload] : outcome.events) {
            EXPECT_EQ(name, "seed-import-progress");
            std::vector<std::string> keys;
            for (const auto& item : payload.items())
                keys.push_back(item.key());
            EXPECT_EQ(keys, (std::vector<std::string>{"current_acct", "max_accounts", "found_wallets"}));
            result.push_back({payload["current_acct"].get<uint64_t>(), payload["max_accounts"].get<uint64_t>(),
                              payload["found_wallets"].get<uint64_t>()});
        }
        return result;
    }
    size_t balance_requests() const { return methods(test_chain::request_log(m_url)).size(); }

    std::string m_phrase;
};

TEST_F(SeedRecoveryTest, FindsTheFundedIndexesAndStopsAtTheGap) {
    fund(0);
    fund(3, 1);  // a single lamport counts as funded
    fund(9);     // beyond the gap: never reached
    auto outcome = recover("Paper", {{"passphrase", "ignored"}, {"addr_index", 5}}, "\n  " + m_phrase + " \t");
    ordered_json answer = answer_of(outcome);
    ASSERT_TRUE(answer.is_object()) << answer;
    EXPECT_EQ(answer["wallet_count"], 2);
    const std::string box_id = answer["box_id"];

    std::vector<std::array<uint64_t, 3>> expected;
    for (uint64_t i = 0; i <= 9; ++i)
        expected.push_back({i, 60, i == 0 ? 0u : (i <= 3 ? 1u : 2u)});
    EXPECT_EQ(progress(outcome), expected);
    // Indexes 0 to 59 read ahead in one request; the scan uses 0 to 8.
    EXPECT_EQ(methods(test_chain::request_log(m_url)), std::vector<std::string>{"getMultipleAccounts"});

    EXPECT_EQ(m_db->query_one("SELECT title || '|' || description FROM boxes WHERE id = ?1", {box_id},
                              [](const sqlite::Row& row) { return row.text(0); })
                  .value(),
              "Paper|from paper");
    EXPECT_EQ(m_db->query_one("SELECT seed_phrase FROM wallet_box_vault WHERE box_id = ?1", {box_id},
                              [](const sqlite::Row& row) { return row.text(0); })
                  .value(),
              m_phrase);
    struct Stored {
        std::string title, description, public_key, key_scheme, path, secret;
    };
    auto wallets = m_db->query_all(
                           "SELECT w.title, w.description, w.public_key, w.key_scheme, v.derivation_path, v.secret_key "
                           "FROM wallets w JOIN wallet_vault v ON v.wallet_id = w.id WHERE w.box_id = ?1 ORDER BY w.title",
                           {box_id},
                           [](const sqlite::Row& row) -> Result<Stored, DbError> {
                               return Stored{TRY(row.text(0)), TRY(row.text(1)), TRY(row.text(2)),
                                             TRY(row.text(3)), TRY(row.text(4)), TRY(row.text(5))};
                           })
                       .value();
    ASSERT_EQ(wallets.size(), 2u);
    const std::pair<uint32_t, std::string> recovered[] = {{0, "Recovered 1"}, {3, "Recovered 2"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto derived = keys::derive_solana_keypair(m_phrase, recovered[i].first).value();
        EXPECT_EQ(wallets[i].title, recovered[i].second);
        EXPECT_EQ(wallets[i].description, "");
        EXPECT_EQ(wallets[i].public_key, derived.public_key);
        EXPECT_EQ(wallets[i].key_scheme, "solana_ed25519");
        EXPECT_EQ(wallets[i].path, "m/44'/501'/" + std::to_string(recovered[i].first) + "'/0'");
        EXPECT_TRUE(wallets[i].secret == derived.secret_key.view());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_vault"), 2);

    // The first recovery of the phrase finds its keys in no other box.
    EXPECT_EQ(answer["in_other_boxes"], ordered_json::array());

    // The same phrase again under another title: a second box with the same keys, and the answer
    // names the first box's wallets that hold them.
    auto twice = recover("Paper again");
    ASSERT_TRUE(answer_of(twice).is_object()) << answer_of(twice);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT public_key) FROM wallets"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 4);
    const ordered_json elsewhere = answer_of(twice)["in_other_boxes"];
    ASSERT_EQ(elsewhere.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elsewhere[i]["box_id"], box_id);
        EXPECT_EQ(elsewhere[i]["box_title"], "Paper");
        EXPECT_EQ(elsewhere[i]["title"], recovered[i].second);
        EXPECT_EQ(elsewhere[i]["public_key"], wallets[i].public_key);
    }
}

TEST_F(SeedRecoveryTest, ScansThatFindNothingStoreNothing) {
    struct Case {
        ordered_json extra;
        std::vector<std::array<uint64_t, 3>> events;
        size_t requests;
    };
    const Case cases[] = {
        {ordered_json::object(), {{0, 60, 0}, {1, 60, 0}, {2, 60, 0}, {3, 60, 0}, {4, 60, 0}, {5, 60, 0}}, 1},
        {{{"max_accounts", 0}}, {}, 0},
        {{{"gap_limit", 0}}, {{0, 60, 0}}, 0},
        {{{"max_accounts", 2}, {"gap_limit", 9}}, {{0, 2, 0}, {1, 2, 0}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        clear_request_log(m_url);
        auto outcome = recover("Empty", c.extra);
        EXPECT_EQ(answer_of(outcome), "no wallets found");
        EXPECT_EQ(progress(outcome), c.events);
        EXPECT_EQ(balance_requests(), c.requests);
    }
    fund(7);  // after five empty accounts in a row: out of reach with the default gap
    EXPECT_EQ(answer_of(recover("Late")), "no wallets found");
    EXPECT_EQ(count("SELECT COUNT(*) FROM boxes"), 1);  // the fixture's own box
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_box_vault"), 0);
}

TEST_F(SeedRecoveryTest, PhraseFailuresAndTakenTitlesWriteNothing) {
    auto invalid = recover("Bad", ordered_json::object(), "abandon abandon");
    ordered_json answer = answer_of(invalid);
    ASSERT_TRUE(answer.is_string());
    EXPECT_EQ(answer.get<std::string>().rfind("invalid mnemonic: ", 0), 0u) << answer;
    EXPECT_EQ(answer.get<std::string>().find("abandon"), std::string::npos);
    EXPECT_EQ(progress(invalid), (std::vector<std::array<uint64_t, 3>>{{0, 60, 0}}));

    auto blank = recover("Blank", ordered_json::object(), " \u3000\n");
    EXPECT_EQ(answer_of(blank), "seed phrase must not be empty");
    EXPECT_TRUE(blank.events.empty());

    // A taken title fails only after the whole scan, with the engine's text.
    fund(0);
    auto taken = recover("Main");
    EXPECT_EQ(answer_of(taken), "SQLite failure: `UNIQUE constraint failed: boxes.title`");
    EXPECT_EQ(progress(taken).size(), 7u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM boxes"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);
}

TEST_F(SeedRecoveryTest, AFailureAfterTheFirstWalletWritesNoRowAtAll) {
    fund(0);
    fund(1);
    // The second wallet's key row fails: the box, its vault row and the first wallet were written
    // before it in the same transaction and go with it.
    ASSERT_TRUE(m_db->execute_batch("CREATE TEMP TRIGGER fail_second_key BEFORE INSERT ON wallet_vault "
                                    "WHEN (SELECT COUNT(*) FROM wallet_vault) >= 1 "
                                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
    auto failed = recover("Half");
    ASSERT_TRUE(m_db->execute_batch("DROP TRIGGER fail_second_key;"));
    EXPECT_EQ(answer_of(failed), "SQLite failure: `injected failure`");
    EXPECT_EQ(count("SELECT COUNT(*) FROM boxes WHERE title = 'Half'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_box_vault"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_vault"), 0);

    // The same recovery without the failure writes everything.
    auto recovered = recover("Whole");
    ASSERT_TRUE(answer_of(recovered).is_object()) << answer_of(recovered);
    EXPECT_EQ(answer_of(recovered)["wallet_count"], 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallets w JOIN wallet_vault v ON v.wallet_id = w.id"), 2);
}

TEST_F(SeedRecoveryTest, AFailedBatchFallsBackToSingleReadsWithTheirRetry) {
    fund(0);
    fund(150);
    // More indexes than one request takes: the second window starts at index 100.
    auto wide = recover("Wide", {{"max_accounts", 160}, {"gap_limit", 200}});
    ASSERT_TRUE(answer_of(wide).is_object()) << answer_of(wide);
    EXPECT_EQ(answer_of(wide)["wallet_count"], 2);
    EXPECT_EQ(methods(test_chain::request_log(m_url, /*clear=*/true)),
              (std::vector<std::string>{"getMultipleAccounts", "getMultipleAccounts"}));

    struct Case {
        const char* name;
        int failures;
        std::vector<std::string> requests;
    };
    const Case recovered[] = {
        // The batch fails: each index is read on its own.
        {"batch fails", 1,
         {"getMultipleAccounts", "getBalance", "getBalance", "getBalance", "getBalance", "getBalance", "getBalance"}},
        // The first single read fails as well and is retried once.
        {"batch and one single read fail", 2,
         {"getMultipleAccounts", "getBalance", "getBalance", "getBalance", "getBalance", "getBalance", "getBalance",
          "getBalance"}},
    };
    for (const auto& c : recovered) {
        SCOPED_TRACE(c.name);
        test_chain::fail_next(m_url, c.failures, "rpc");  // a failure the log records
        auto outcome = recover(std::string("Retried ") + c.name);
        ASSERT_TRUE(answer_of(outcome).is_object()) << answer_of(outcome);
        EXPECT_EQ(answer_of(outcome)["wallet_count"], 1);
        EXPECT_EQ(methods(test_chain::request_log(m_url, /*clear=*/true)), c.requests);
    }

    // An account that cannot be read at all: the batch, its read and the retry fail the scan.
    test_chain::fail_account(m_url, account(0));
    auto failed = recover("Failed");
    test_chain::fail_account(m_url, account(0), std::nullopt);
    EXPECT_EQ(answer_of(failed), "rpc get_balance failed: RPC response error -32603: Internal error");
    EXPECT_EQ(progress(failed), (std::vector<std::array<uint64_t, 3>>{{0, 60, 0}}));
    EXPECT_EQ(methods(test_chain::request_log(m_url)),
              (std::vector<std::string>{"getMultipleAccounts", "getBalance", "getBalance"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM boxes WHERE title = 'Failed'"), 0);

    // A node that drops every connection: the failure names the transport's cause.
    test_chain::fail_next(m_url, 3, "close");
    auto unreachable = recover("Unreachable");
    ASSERT_TRUE(answer_of(unreachable).is_string()) << answer_of(unreachable);
    EXPECT_TRUE(answer_of(unreachable).get<std::string>().starts_with("rpc get_balance failed: error sending request: "))
        << answer_of(unreachable);
}

// The scan itself, with its clock and budget injected.
class SeedScanBudgetTest : public SeedRecoveryTest {
protected:
    box::SeedRecoverRequest request(uint32_t gap_limit) const {
        box::SeedRecoverRequest request;
        request.title = "Budget";
        request.seed_phrase = crypto::SecretString(m_phrase);
        request.gap_limit = gap_limit;
        return request;
    }
};

TEST_F(SeedScanBudgetTest, ExactlyTheBudgetStillScansAndAnyMoreFails) {
    // Every reading of the clock moves it 4 s on: the start reads 0, index 0 reads 4 s, index 1
    // 8 s, index 2 exactly 12 s (still scanned), index 3 16 s (over the budget).
    auto ticks = std::make_shared<int>(0);
    box::ScanSettings settings;
    settings.now = [ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds(4 * (*ticks)++)); };
    auto events = std::make_shared<testing::RecordingEvents>();
    auto result = box::scan_seed_accounts(session::session_rpc_client(), request(60), command::AppHandle{events, {}}, settings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "seed scan exceeded global budget");
    EXPECT_EQ(events->events().size(), 4u);
    EXPECT_EQ(balance_requests(), 1u);  // indexes 0 to 59 in one request
}

TEST_F(SeedScanBudgetTest, SlowChainRunsIntoTheBudget) {
    // Every request outlasts the budget: whatever index comes after the first reading is over it.
    test_chain::set_delay(m_url, std::chrono::milliseconds(250));
    box::ScanSettings settings;
    settings.budget = std::chrono::milliseconds(200);
    auto events = std::make_shared<testing::RecordingEvents>();
    auto result = box::scan_seed_accounts(session::session_rpc_client(), request(60), command::AppHandle{events, {}}, settings);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "seed scan exceeded global budget");
    EXPECT_EQ(balance_requests(), 1u);
    EXPECT_EQ(events->events().size(), 2u);
}

}  // namespace
}  // namespace pelmor::testing
