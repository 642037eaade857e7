#include <gtest/gtest.h>

#include "domains/account/sync.h"

namespace pelmor::account {
namespace {

using nlohmann::json;

constexpr const char* CLASSIC = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
constexpr const char* TOKEN_2022 = "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb";

// One entry of the node's answer with a well-formed parsed account, `info` patched by `changes`.
solana::KeyedParsedAccount account(std::string address, const json& changes = json::object(),
                                   std::string program = CLASSIC) {
    json info = {{"mint", "MintX"},
                 {"owner", "OwnerX"},
                 {"state", "initialized"},
                 {"isNative", false},
                 {"tokenAmount", {{"amount", "1500"}, {"decimals", 3}, {"uiAmount", 1.5}, {"uiAmountString", "1.5"}}}};
    info.merge_patch(changes);
    solana::KeyedParsedAccount keyed;
    keyed.pubkey = std::move(address);
    keyed.program_owner = std::move(program);
    keyed.parsed = {{"type", "account"}, {"info", info}};
    return keyed;
}

std::string error_of(const std::vector<solana::KeyedParsedAccount>& accounts) {
    auto rows = read_token_account_rows(accounts, {});
    return rows.ok() ? "ok" : rows.error().display();
}

TEST(TokenAccountReading, WellFormedAccountBecomesARow) {
    auto rows = read_token_account_rows({account("Acc1")}, {});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    const TokenAccountRow& row = rows->front();
    EXPECT_EQ(row.owner, "OwnerX");
    EXPECT_EQ(row.address, "Acc1");
    EXPECT_EQ(row.mint, "MintX");
    EXPECT_EQ(row.token_symbol, "MintX");  // unlisted: the mint address and the node's decimals
    EXPECT_EQ(row.balance, 1.5);
    EXPECT_EQ(row.raw_balance, 1500u);
    EXPECT_EQ(row.decimals, 3);
    EXPECT_FALSE(row.is_frozen);
    EXPECT_EQ(row.program, "classic");
}

TEST(TokenAccountReading, OptionalMembersTakeTheirDefaults) {
    struct Case {
        const char* what;
        json changes;
        uint64_t raw_balance;
        double balance;
        uint8_t decimals;
        bool frozen;
        std::string owner;
    };
    const Case cases[] = {
        {"frozen, mixed case", {{"state", "FroZen"}}, 1500, 1.5, 3, true, "OwnerX"},
        {"other state", {{"state", "uninitialized"}}, 1500, 1.5, 3, false, "OwnerX"},
        {"state absent", {{"state", nullptr}}, 1500, 1.5, 3, false, "OwnerX"},
        {"state not text", {{"state", 2}}, 1500, 1.5, 3, false, "OwnerX"},
        {"owner not text", {{"owner", 5}}, 1500, 1.5, 3, false, ""},
        {"largest amount", {{"tokenAmount", {{"amount", "18446744073709551615"}}}}, UINT64_MAX, 1.5, 3, false, "OwnerX"},
        {"plus sign", {{"tokenAmount", {{"amount", "+7"}}}}, 7, 1.5, 3, false, "OwnerX"},
        {"negative", {{"tokenAmount", {{"amount", "-5"}}}}, 0, 1.5, 3, false, "OwnerX"},
        {"letter", {{"tokenAmount", {{"amount", "12a"}}}}, 0, 1.5, 3, false, "OwnerX"},
        {"beyond 64 bits", {{"tokenAmount", {{"amount", "18446744073709551616"}}}}, 0, 1.5, 3, false, "OwnerX"},
        {"fraction", {{"tokenAmount", {{"amount", "1.5"}}}}, 0, 1.5, 3, false, "OwnerX"},
        {"empty", {{"tokenAmount", {{"amount", ""}}}}, 0, 1.5, 3, false, "OwnerX"},
        {"amount a number", {{"tokenAmount", {{"amount", 1500}}}}, 0, 1.5, 3, false, "OwnerX"},
        {"uiAmount null", {{"tokenAmount", {{"uiAmount", nullptr}}}}, 1500, 0.0, 3, false, "OwnerX"},
        {"uiAmount integer", {{"tokenAmount", {{"uiAmount", 2}}}}, 1500, 2.0, 3, false, "OwnerX"},
        {"decimals modulo 256", {{"tokenAmount", {{"decimals", 300}}}}, 1500, 1.5, 44, false, "OwnerX"},
        {"decimals negative", {{"tokenAmount", {{"decimals", -1}}}}, 1500, 1.5, 0, false, "OwnerX"},
        {"decimals fraction", {{"tokenAmount", {{"decimals", 6.0}}}}, 1500, 1.5, 0, false, "OwnerX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rows = read_token_account_rows({account("A", c.changes)}, {});
        ASSERT_TRUE(rows.ok());
        const TokenAccountRow& row = rows->front();
        EXPECT_EQ(row.raw_balance, c.raw_balance);
        EXPECT_EQ(row.balance, c.balance);
        EXPECT_EQ(row.decimals, c.decimals);
        EXPECT_EQ(row.is_frozen, c.frozen);
        EXPECT_EQ(row.owner, c.owner);
    }
}

TEST(TokenAccountReading, MalformedParsedAccountFailsTheWholeReading) {
    auto no_info = account("B");
    no_info.parsed.erase("info");
    auto info_not_object = account("B");
    info_not_object.parsed["info"] = "text";
    auto parsed_not_object = account("B");
    parsed_not_object.parsed = json::array();
    auto no_mint = account("B");
    no_mint.parsed["info"].erase("mint");
    auto mint_not_text = account("B");
    mint_not_text.parsed["info"]["mint"] = 7;
    auto no_amount = account("B");
    no_amount.parsed["info"].erase("tokenAmount");
    // A tokenAmount that is no object has no balance: reading it as 0 would overwrite the real one.
    auto null_amount = account("B");
    null_amount.parsed["info"]["tokenAmount"] = nullptr;
    auto text_amount = account("B");
    text_amount.parsed["info"]["tokenAmount"] = "1500";
    auto array_amount = account("B");
    array_amount.parsed["info"]["tokenAmount"] = json::array({"1500", 3});
    auto null_parsed = account("B");  // parsed data that is null, unlike data the node sent encoded
    null_parsed.parsed = nullptr;

    const std::pair<solana::KeyedParsedAccount, std::string> cases[] = {
        {no_info, "Internal error: missing info in parsed token account"},
        {info_not_object, "Internal error: missing info in parsed token account"},
        {parsed_not_object, "Internal error: missing info in parsed token account"},
        {no_mint, "Internal error: missing mint in token account"},
        {mint_not_text, "Internal error: missing mint in token account"},
        {no_amount, "Internal error: missing tokenAmount"},
        {null_amount, "Internal error: missing tokenAmount"},
        {text_amount, "Internal error: missing tokenAmount"},
        {array_amount, "Internal error: missing tokenAmount"},
        {null_parsed, "Internal error: missing info in parsed token account"},
    };
    for (const auto& [bad, text] : cases) {
        SCOPED_TRACE(text);
        // Among well-formed accounts on both sides: no row at all comes back.
        EXPECT_EQ(error_of({account("A"), bad, account("C")}), text);
    }
}

TEST(TokenAccountReading, ProgramsLookupAndOrder) {
    const std::vector<token::MintWithSupply> mints = {
        {"1", "old", "MINTLISTED", 1, std::nullopt},
        {"2", "beta", "MintListed", 9, std::nullopt},  // same key lower-cased: the later one counts
    };
    solana::KeyedParsedAccount unparsed;  // the node sent it encoded: left out
    unparsed.pubkey = "Encoded";
    unparsed.program_owner = CLASSIC;
    unparsed.encoded = true;
    const std::vector<solana::KeyedParsedAccount> accounts = {
        account("A1", {{"mint", "ZedMint"}}),
        account("A2", {{"mint", "mintlisted"}, {"tokenAmount", {{"decimals", 2}}}}),
        unparsed,
        account("A3", {{"mint", "Alpha"}}, "SomeOtherProgram1111111111111111111111111111"),
        account("A4", {{"mint", "alpha"}}, TOKEN_2022),
    };
    auto rows = read_token_account_rows(accounts, build_mint_lookup(mints));
    ASSERT_TRUE(rows.ok());
    std::vector<std::string> order;
    for (const auto& row : *rows)
        order.push_back(row.address + ":" + row.token_symbol + ":" + row.program + ":" + std::to_string(row.decimals));
    // Alpha and alpha are equal once lower-cased and keep the node's order.
    EXPECT_EQ(order, (std::vector<std::string>{"A3:Alpha:classic:3", "A4:alpha:2022:3", "A2:beta:classic:9",
                                               "A1:ZedMint:classic:3"}));
}

TEST(TokenAccountReading, UnicodeLowerCasing) {
    EXPECT_EQ(unicode_lower("ABC xyz"), "abc xyz");
    EXPECT_EQ(unicode_lower("\xc3\x89\xce\xa3\xd0\x96"), "\xc3\xa9\xcf\x83\xd0\xb6");  // ÉΣЖ -> éσж
    EXPECT_EQ(unicode_lower("A\xff\xc3"), "a\xff\xc3");                              // stray bytes stay
}

}  // namespace
}  // namespace pelmor::account
