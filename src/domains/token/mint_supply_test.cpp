#include <gtest/gtest.h>

#include <map>

#include "domains/token/mint_supply.h"
#include "schema/migrations.h"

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
