#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "domains/token/mint_supply.h"
#include "platform/crypto/base64.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "schema/migrations.h"
#include "testing/loopback_server.h"

namespace pelmor::token {
namespace {

class MintSupplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = sqlite::Connection::open_in_memory().value();
        ASSERT_TRUE(schema::run_migrations(*m_db));
    }
    void add_mint(std::string_view id, std::string_view symbol, std::string_view address, int64_t decimals) {
        ASSERT_TRUE(m_db->execute("INSERT INTO mints (id, symbol, address, decimals) VALUES (?1, ?2, ?3, ?4)",
                                  {id, symbol, address, decimals})
                        .ok());
    }
    std::unique_ptr<sqlite::Connection> m_db;
};

TEST_F(MintSupplyTest, EmptyListAsksNothing) {
    int requests = 0;
    auto mints = list_mints_with_supply(*m_db, [&](const std::vector<std::string>& addresses) {
        ++requests;
        return std::vector<std::optional<std::string>>(addresses.size());
    });
    ASSERT_TRUE(mints.ok());
    EXPECT_TRUE(mints->empty());
    EXPECT_EQ(requests, 0);
}

TEST_F(MintSupplyTest, MintsComeInFoldedSymbolOrderWithRawSupplies) {
    add_mint("1", "beta", "B", 6);
    add_mint("2", "Alpha", "A", 262);  // only the low 8 bits count
    add_mint("3", "gamma", "G", 0);
    add_mint("4", "\xc3\x89lan", "E", 0);  // LOWER folds only A-Z, so É sorts after every ASCII letter
    add_mint("5", "zeta", "Z", 0);
    const std::map<std::string, std::optional<std::string>> answers = {
        {"A", "1000000"}, {"B", "9007199254740993"}, {"G", std::nullopt}, {"E", "12a"}, {"Z", "+5"}};
    std::vector<std::string> asked;
    auto mints = list_mints_with_supply(*m_db, [&](const std::vector<std::string>& addresses) {
        asked = addresses;
        std::vector<std::optional<std::string>> amounts;
        for (const auto& address : addresses)
            amounts.push_back(answers.at(address));
        return amounts;
    });
    ASSERT_TRUE(mints.ok());
    std::vector<std::string> symbols;
    for (const auto& mint : *mints)
        symbols.push_back(mint.symbol);
    EXPECT_EQ(symbols, (std::vector<std::string>{"Alpha", "beta", "gamma", "zeta", "\xc3\x89lan"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "G", "Z", "E"}));  // every address, in list order

    EXPECT_EQ((*mints)[0].id, "2");
    EXPECT_EQ((*mints)[0].address, "A");
    EXPECT_EQ((*mints)[0].decimals, 6);
    EXPECT_EQ((*mints)[0].supply, 1000000.0);  // not scaled by the decimals
    EXPECT_EQ((*mints)[1].supply, 9007199254740992.0);  // beyond 2^53: the nearest double
    EXPECT_EQ((*mints)[2].supply, std::nullopt);        // the request failed
    EXPECT_EQ((*mints)[3].supply, 5.0);
    EXPECT_EQ((*mints)[4].supply, std::nullopt);  // not a number
}

TEST_F(MintSupplyTest, WindowsOfTheListGiveTheWholeListAndAskOnlyForTheirOwnSupplies) {
    // Symbols equal once folded, among others, so that windows end inside a run of equal ones.
    const char* symbols[] = {"tok", "B", "TOK", "a", "Tok", "tok", "b", "A", "tok", "TOK"};
    for (size_t i = 0; i < std::size(symbols); ++i)
        add_mint("id" + std::to_string(i), symbols[i], "addr" + std::to_string(i), 0);
    const auto read = [&](const RowWindow& window, std::vector<std::string>* asked) {
        auto mints = list_mints_with_supply(
            *m_db,
            [&](const std::vector<std::string>& addresses) {
                asked->insert(asked->end(), addresses.begin(), addresses.end());
                return std::vector<std::optional<std::string>>(addresses.size(), "7");
            },
            window);
        EXPECT_TRUE(mints.ok());
        std::vector<std::string> ids;
        for (const auto& mint : mints.value())
            ids.push_back(mint.id + "|" + mint.address);
        return ids;
    };
    std::vector<std::string> asked_whole;
    const std::vector<std::string> whole = read({}, &asked_whole);
    ASSERT_EQ(whole.size(), std::size(symbols));
    for (uint64_t size : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE("windows of " + std::to_string(size));
        std::vector<std::string> joined;
        for (uint64_t offset = 0; offset <= whole.size(); offset += size) {
            std::vector<std::string> asked;
            const auto part = read({offset, size}, &asked);
            EXPECT_EQ(part.size(), std::min<uint64_t>(size, whole.size() - offset));
            EXPECT_EQ(asked.size(), part.size());  // only the window's mints, one request for them
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, whole);
    }
    // A window without a limit runs to the end; one past the end is empty and asks nothing.
    std::vector<std::string> asked;
    EXPECT_EQ(read({3, std::nullopt}, &asked), std::vector<std::string>(whole.begin() + 3, whole.end()));
    asked.clear();
    EXPECT_TRUE(read({whole.size(), std::nullopt}, &asked).empty());
    EXPECT_TRUE(asked.empty());
}

TEST_F(MintSupplyTest, QueryAndRowFailuresAreDbErrors) {
    add_mint("1", "X", "A", 1);
    ASSERT_TRUE(m_db->execute("UPDATE mints SET decimals = 'six'").ok());
    const auto none = [](const std::vector<std::string>& addresses) {
        return std::vector<std::optional<std::string>>(addresses.size());
    };
    auto mints = list_mints_with_supply(*m_db, none);
    ASSERT_FALSE(mints.ok());
    EXPECT_NE(mints.error().display().find("Invalid column type"), std::string::npos);

    ASSERT_TRUE(m_db->execute_batch("DROP TABLE mints").ok());
    mints = list_mints_with_supply(*m_db, none);
    ASSERT_FALSE(mints.ok());
    EXPECT_EQ(mints.error().display(), "SQLite failure: `no such table: mints`");
}

// 150 mints on a node that fails every request: a failure that is no time-out leaves each mint
// to be asked on its own; a node that does not answer is asked once (the first batch) and the
// mints have no supply.
TEST(MintSupplyReads, ANodeThatTimedOutIsAskedNothingMore) {
    using testing::ScriptedAnswer;
    std::vector<std::string> addresses;
    for (int i = 0; i < 150; ++i)
        addresses.push_back(solana::Keypair::generate().pubkey().to_base58());
    const struct {
        const char* name;
        ScriptedAnswer answer;
        std::chrono::milliseconds timeout;  // long enough for every answer of the failing node
        size_t requests;
    } cases[] = {
        {"failing node", ScriptedAnswer::json(500, "busy"), std::chrono::seconds(20), 2 + 150},
        {"node that never answers", ScriptedAnswer::with(ScriptedAnswer::Behaviour::Hold),
         std::chrono::milliseconds(300), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LoopbackServer node;
        node.answer_with(c.answer);
        solana::ClientConfig config;
        config.url = node.origin() + "/devnet";
        config.timeout = c.timeout;
        const SupplyAnswers answers = read_mint_supplies(config, addresses);
        EXPECT_EQ(answers.amounts, std::vector<std::optional<std::string>>(addresses.size()));
        EXPECT_EQ(node.requests().size(), c.requests);
        // Each mint says why it has no supply: the node's failure, or that it was never asked.
        ASSERT_EQ(answers.failures.size(), addresses.size());
        EXPECT_TRUE(answers.failures.front().starts_with(c.requests == 1 ? "error sending request: " : "HTTP status 500"))
            << answers.failures.front();
        EXPECT_EQ(answers.failures.back(), c.requests == 1 ? std::string(solana::NOT_ASKED_AFTER_TIMEOUT_TEXT)
                                                           : "HTTP status 500");
    }
}

// What a fake node holds at an address, for getMultipleAccounts and getTokenSupply.
struct NodeAccount {
    enum class Kind { Mint, Missing, Other } kind = Kind::Mint;
    uint64_t supply = 0;
};

// A node's answer carrying `value` in its context.
std::string rpc_answer(const nlohmann::json& request, nlohmann::json value) {
    return nlohmann::json{{"jsonrpc", "2.0"},
                          {"id", request["id"]},
                          {"result", {{"context", {{"slot", 1}}}, {"value", std::move(value)}}}}
        .dump();
}

// getMultipleAccounts' entry for `account`: an initialised mint of the token program without
// authorities, null for a missing account, and a system account (no mint by its bytes, so the
// reader asks getTokenSupply, which this node answers with the supply) for any other.
nlohmann::json account_entry(const NodeAccount& account) {
    if (account.kind == NodeAccount::Kind::Missing)
        return nullptr;
    std::vector<uint8_t> data;
    std::string owner = "11111111111111111111111111111111";
    if (account.kind == NodeAccount::Kind::Mint) {
        data.assign(82, 0);
        for (int i = 0; i < 8; ++i)
            data[36 + i] = static_cast<uint8_t>(account.supply >> (8 * i));
        data[45] = 1;
        owner = solana::SPL_TOKEN_PROGRAM_ADDRESS;
    }
    return {{"data", {crypto::base64_encode(data), "base64"}},
            {"executable", false},
            {"lamports", 1461600},
            {"owner", owner},
            {"rentEpoch", 0},
            {"space", data.size()}};
}

nlohmann::json token_supply_value(const NodeAccount& account) {
    const std::string amount = std::to_string(account.supply);
    return {{"amount", amount}, {"decimals", 0}, {"uiAmount", account.supply}, {"uiAmountString", amount}};
}

// A list of 730 entries, a few of them no key, a missing account or another kind of account,
// read in 8 batches. The batches after the first are in flight together (the node answers the
// second only once the third has arrived), yet every supply lands at its own place; the first
// batch went alone, and no request carried more than 100 mints.
TEST(MintSupplyReads, BatchesInFlightTogetherKeepTheListOrder) {
    std::vector<std::string> addresses;
    std::map<std::string, NodeAccount> held;
    std::vector<std::optional<std::string>> expected;
    std::map<std::string, size_t> batch_starting_with;
    size_t keys = 0;
    size_t others = 0;
    for (uint64_t i = 0; i < 730; ++i) {
        if (i % 97 == 13) {
            addresses.push_back("no key " + std::to_string(i));
            expected.emplace_back();
            continue;
        }
        const std::string key = solana::Keypair::generate().pubkey().to_base58();
        addresses.push_back(key);
        if (keys % solana::MAX_MULTIPLE_ACCOUNTS == 0)
            batch_starting_with[key] = keys / solana::MAX_MULTIPLE_ACCOUNTS;
        ++keys;
        const uint64_t supply = 1000 + i;
        if (i % 41 == 7) {
            held[key] = {NodeAccount::Kind::Missing, 0};
            expected.emplace_back();
        } else {
            const bool other = i % 53 == 5;
            others += other ? 1 : 0;
            held[key] = {other ? NodeAccount::Kind::Other : NodeAccount::Kind::Mint, supply};
            expected.emplace_back(std::to_string(supply));
        }
    }
    ASSERT_EQ(batch_starting_with.size(), 8U);

    std::mutex mutex;
    std::condition_variable third_arrived;
    bool probe_answered = false;
    bool sent_beside_probe = false;
    bool third_seen = false;
    bool second_waited_for_third = false;
    testing::LoopbackServer node;
    node.answer_by([&](const testing::RecordedRequest& request) {
        const auto body = nlohmann::json::parse(request.body);
        if (body["method"] == "getTokenSupply")
            return testing::ScriptedAnswer::json(200, rpc_answer(body, token_supply_value(held.at(body["params"][0]))));
        const auto& asked = body["params"][0];
        const size_t batch = batch_starting_with.at(asked[0].get<std::string>());
        {
            std::unique_lock lock(mutex);
            sent_beside_probe = sent_beside_probe || (batch != 0 && !probe_answered);
            if (batch == 2) {
                third_seen = true;
                third_arrived.notify_all();
            }
            // One after another, the third would never come while the second waits: the bound
            // only keeps a broken reader from hanging the test.
            if (batch == 1)
                second_waited_for_third = third_arrived.wait_for(lock, std::chrono::seconds(20), [&] { return third_seen; });
        }
        nlohmann::json accounts = nlohmann::json::array();
        for (const auto& address : asked)
            accounts.push_back(account_entry(held.at(address)));
        if (batch == 0) {
            std::lock_guard lock(mutex);
            probe_answered = true;
        }
        return testing::ScriptedAnswer::json(200, rpc_answer(body, accounts));
    });
    solana::ClientConfig config;
    config.url = node.origin() + "/devnet";
    config.timeout = std::chrono::seconds(60);

    EXPECT_EQ(read_mint_supplies(config, addresses).amounts, expected);
    EXPECT_FALSE(sent_beside_probe);
    EXPECT_TRUE(second_waited_for_third);
    size_t batches = 0;
    size_t singles = 0;
    for (const auto& request : node.requests()) {
        const auto body = nlohmann::json::parse(request.body);
        if (body["method"] == "getTokenSupply") {
            ++singles;
            continue;
        }
        ++batches;
        EXPECT_LE(body["params"][0].size(), solana::MAX_MULTIPLE_ACCOUNTS);
    }
    EXPECT_EQ(batches, 8U);
    EXPECT_EQ(singles, others);
}

// A node that answers the first batch and then nothing: the batches already sent time out, and
// no request starts after that, neither a batch nor a mint on its own. The first batch's
// supplies stay; every later mint has none.
TEST(MintSupplyReads, ATimeOutAfterTheFirstBatchStopsNewRequests) {
    std::vector<std::string> addresses;
    std::vector<std::optional<std::string>> expected;
    for (uint64_t i = 0; i < 1000; ++i) {
        addresses.push_back(solana::Keypair::generate().pubkey().to_base58());
        expected.push_back(i < solana::MAX_MULTIPLE_ACCOUNTS ? std::optional<std::string>(std::to_string(i + 1)) : std::nullopt);
    }
    std::map<std::string, size_t> place;
    for (size_t i = 0; i < addresses.size(); ++i)
        place[addresses[i]] = i;
    testing::LoopbackServer node;
    node.answer_by([&](const testing::RecordedRequest& request) {
        const auto body = nlohmann::json::parse(request.body);
        const auto& asked = body["params"][0];
        if (place.at(asked[0].get<std::string>()) != 0)
            return testing::ScriptedAnswer::with(testing::ScriptedAnswer::Behaviour::Hold);
        nlohmann::json accounts = nlohmann::json::array();
        for (const auto& address : asked)
            accounts.push_back(account_entry({NodeAccount::Kind::Mint, place.at(address) + 1}));
        return testing::ScriptedAnswer::json(200, rpc_answer(body, accounts));
    });
    solana::ClientConfig config;
    config.url = node.origin() + "/devnet";
    config.timeout = std::chrono::milliseconds(300);

    EXPECT_EQ(read_mint_supplies(config, addresses).amounts, expected);
    const auto requests = node.requests();
    // The probe, and at most one held batch for each request that may be in flight.
    EXPECT_GE(requests.size(), 2U);
    EXPECT_LE(requests.size(), 1 + MAX_SUPPLY_BATCHES_IN_FLIGHT);
    for (const auto& request : requests)
        EXPECT_EQ(nlohmann::json::parse(request.body)["method"], "getMultipleAccounts");
}

// A supply is a raw amount: what a node sends beyond that is no supply, never shown.
TEST(SupplyAmount, DecimalNumberThatARawAmountCanBe) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0", 0.0},
        {"18446744073709551615", 18446744073709551616.0},
        {"1.5e3", 1500.0},
        {"+5", 5.0},
        {"", std::nullopt},
        {"+-1", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"-5", std::nullopt},
        {"-0", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1e300", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_supply_amount(text), expected);
    }
    EXPECT_EQ(parse_decimal_number("-5"), -5.0);
}

}  // namespace
}  // namespace pelmor::token
