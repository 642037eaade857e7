/*
 * Checks how parsed token accounts become rows, working on JSON values built in memory, with no
 * database and no node. Tests start from one well-formed account, change a part of it, and pass it
 * through read_token_account_rows; the resulting rows, or the displayed error, are then compared
 * with literals. Failing cases usually put the bad account between good ones, because one
 * malformed entry must discard the whole answer. Error texts are compared in full, so rewording a
 * message in the reader, or in the key parsing it calls, means changing the expectations here.
 */
#include <gtest/gtest.h>

#include <map>

#include "domains/account/errors.h"
#include "domains/account/sync.h"

namespace pelmor::account {
namespace {

using nlohmann::json;

// The reader tests for the Token-2022 address alone and labels whatever else it meets "classic",
// so this value gets its label by falling through.
constexpr const char* CLASSIC = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
// Must equal solana::TOKEN_2022_PROGRAM_ADDRESS character for character, otherwise the row
// expected as "2022" would come out as "classic".
constexpr const char* TOKEN_2022 = "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb";
// Has to be a valid key: read() unwraps the parse without a check, and the reader compares the
// key's base58 text with the "owner" member.
constexpr const char* OWNER = "39EQpetcTwZMrkQUfbAUiEzkqa8H74xHZLYHybjiNHSV";
// Differs from OWNER but is just as well formed, so its rejection comes from the comparison of
// texts and not from a failed parse.
constexpr const char* OTHER_OWNER = "D7RwjYCcHhwURa6LBmyDgxdmimVhTacxE3H6WRtCXGVv";
// Mixed case matters here: an unlisted mint becomes the symbol unchanged, as lower-casing serves
// the lookup and the sort but is not stored.
constexpr const char* MINT = "9v2Dm9w27cKChedBWGXupsKs6LmtewNk2TRJGQwy3ioo";
// Token-account addresses.
constexpr const char* ACCOUNT_1 = "4naGet9xF7i5Gt1Ezkcj6wrCWqnrrdygVG1FmUZnZXaU";
// By habit the altered account in the failing cases, which lets an error that names an address
// show that the right entry was blamed.
constexpr const char* ACCOUNT_2 = "D1eDpABhK5SDMS46B3ekgxuDHhakiRJ6AT6rMnCSFxiw";
constexpr const char* ACCOUNT_3 = "6JhSh2P7XVVbYoqcy8sg8DsnC3Ub4q5rGNdxctd8aaQc";
constexpr const char* ACCOUNT_4 = "CWR9nC57jkT9AiBLdZkV7AmTqkHfaQXHe35ehWR4KcUV";

// One entry of the node's answer with a well-formed parsed account of OWNER, `info` patched by
// `changes`.
solana::KeyedParsedAccount account(std::string address, const json& changes = json::object(),
                                   std::string program = CLASSIC) {
    // The amounts agree with each other: 1500 raw units at 3 decimals are 1.5. The reader takes
    // each member separately and never cross-checks them, so a test may change one and expect the
    // others to stay.
    json info = {{"mint", MINT},
                 {"owner", OWNER},
                 {"state", "initialized"},
                 {"isNative", false},
                 {"tokenAmount", {{"amount", "1500"}, {"decimals", 3}, {"uiAmount", 1.5}, {"uiAmountString", "1.5"}}}};
    // A JSON merge patch descends into nested objects, so {"tokenAmount": {"decimals": 2}} keeps
    // the amount. A null erases the member instead of storing null; a test that needs a real null
    // must assign it to the parsed data directly.
    info.merge_patch(changes);
    solana::KeyedParsedAccount keyed;
    keyed.pubkey = std::move(address);
    keyed.program_owner = std::move(program);
    // The reader looks up "info" and ignores "type", which is here to give the answer its usual
    // shape.
    keyed.parsed = {{"type", "account"}, {"info", info}};
    return keyed;
}

// With the default empty lookup no mint is listed, so each row takes its mint address as its
// symbol.
Result<std::vector<TokenAccountRow>, AccountError> read(const std::vector<solana::KeyedParsedAccount>& accounts,
                                                        const MintLookup& mints = {}) {
    return read_token_account_rows(solana::Pubkey::parse(OWNER).value(), accounts, mints);
}

// Returning "ok" for a success turns an unexpected acceptance into a readable mismatch and avoids
// asking a successful result for its error.
std::string error_of(const std::vector<solana::KeyedParsedAccount>& accounts) {
    auto rows = read(accounts);
    return rows.ok() ? "ok" : rows.error().display();
}

TEST(TokenAccountReading, WellFormedAccountBecomesARow) {
    auto rows = read({account(ACCOUNT_1)});
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    const TokenAccountRow& row = rows->front();
    EXPECT_EQ(row.owner, OWNER);
    EXPECT_EQ(row.address, ACCOUNT_1);
    EXPECT_EQ(row.mint, MINT);
    EXPECT_EQ(row.token_symbol, MINT);  // unlisted: the mint address and the node's decimals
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
    };
    // Decimals keep their low eight bits: 300 & 0xFF is 44. The int literals become signed JSON
    // integers, so 300 passes the reader's "not below zero" branch, while -1 fails it and 6.0 is
    // no integer, leaving both at 0. Changing "amount" leaves the balance at 1.5 because that
    // comes from "uiAmount" alone. The null entries reach the reader as absent members.
    const Case cases[] = {
        {"frozen, mixed case", {{"state", "FroZen"}}, 1500, 1.5, 3, true},
        {"other state", {{"state", "uninitialized"}}, 1500, 1.5, 3, false},
        {"state absent", {{"state", nullptr}}, 1500, 1.5, 3, false},
        {"state not text", {{"state", 2}}, 1500, 1.5, 3, false},
        {"largest amount", {{"tokenAmount", {{"amount", "18446744073709551615"}}}}, UINT64_MAX, 1.5, 3, false},
        {"zero", {{"tokenAmount", {{"amount", "0"}}}}, 0, 1.5, 3, false},
        {"leading zeros", {{"tokenAmount", {{"amount", "0007"}}}}, 7, 1.5, 3, false},
        {"uiAmount null", {{"tokenAmount", {{"uiAmount", nullptr}}}}, 1500, 0.0, 3, false},
        {"uiAmount integer", {{"tokenAmount", {{"uiAmount", 2}}}}, 1500, 2.0, 3, false},
        {"decimals modulo 256", {{"tokenAmount", {{"decimals", 300}}}}, 1500, 1.5, 44, false},
        {"decimals negative", {{"tokenAmount", {{"decimals", -1}}}}, 1500, 1.5, 0, false},
        {"decimals fraction", {{"tokenAmount", {{"decimals", 6.0}}}}, 1500, 1.5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rows = read({account(ACCOUNT_1, c.changes)});
        // Ends the whole test and not just this case, because rows->front() needs a successful
        // reading.
        ASSERT_TRUE(rows.ok());
        const TokenAccountRow& row = rows->front();
        EXPECT_EQ(row.raw_balance, c.raw_balance);
        EXPECT_EQ(row.balance, c.balance);
        EXPECT_EQ(row.decimals, c.decimals);
        EXPECT_EQ(row.is_frozen, c.frozen);
    }
}

TEST(TokenAccountReading, MalformedParsedAccountFailsTheWholeReading) {
    // Each variant is edited in place after building. The reader checks info, then mint, then
    // tokenAmount, and parses keys after those, so a variant with one defect reports that defect.
    auto no_info = account(ACCOUNT_2);
    no_info.parsed.erase("info");
    auto info_not_object = account(ACCOUNT_2);
    info_not_object.parsed["info"] = "text";
    auto parsed_not_object = account(ACCOUNT_2);
    // The member lookup answers "absent" for a value that is no object, so an array ends as a
    // missing info instead of an exception from the JSON library.
    parsed_not_object.parsed = json::array();
    auto no_mint = account(ACCOUNT_2);
    no_mint.parsed["info"].erase("mint");
    auto mint_not_text = account(ACCOUNT_2);
    mint_not_text.parsed["info"]["mint"] = 7;
    auto no_amount = account(ACCOUNT_2);
    no_amount.parsed["info"].erase("tokenAmount");
    // A tokenAmount that is no object has no balance: reading it as 0 would overwrite the real one.
    auto null_amount = account(ACCOUNT_2);
    null_amount.parsed["info"]["tokenAmount"] = nullptr;
    auto text_amount = account(ACCOUNT_2);
    text_amount.parsed["info"]["tokenAmount"] = "1500";
    auto array_amount = account(ACCOUNT_2);
    // Holds plausible values, yet is refused for its type before its contents are looked at.
    array_amount.parsed["info"]["tokenAmount"] = json::array({"1500", 3});
    auto null_parsed = account(ACCOUNT_2);  // parsed data that is null, unlike data the node sent encoded
    // The encoded mark stays unset, so the reader does not skip this entry; it looks for "info" in
    // a null and fails.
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
        EXPECT_EQ(error_of({account(ACCOUNT_1), bad, account(ACCOUNT_3)}), text);
    }
}

// An amount is the raw units as the node writes them, decimal digits that fit 64 bits; anything
// else is no balance, and reading it as 0 would overwrite the real one: the owner's reading fails.
TEST(TokenAccountReading, AnAmountThatIsNoWholeNumberOfRawUnitsFailsTheReading) {
    // The second text is what the message shows for the amount. 18446744073709551616 is one more
    // than the largest 64-bit value. The number 1500 is refused although the text "1500" is
    // accepted: the type is checked before the digits.
    const std::pair<json, std::string> cases[] = {
        {"abc", "`abc`"},
        {"18446744073709551616", "`18446744073709551616`"},
        {"-5", "`-5`"},
        {"+7", "`+7`"},
        {"1e3", "`1e3`"},
        {"1.5", "`1.5`"},
        {"", "``"},
        {" 7", "` 7`"},
        {"\u0661\u0662", "`\u0661\u0662`"},  // Arabic-Indic digits
        {"\uff11", "`\uff11`"},                // a fullwidth one
        {1500, "not a text"},
        {json::array({"7"}), "not a text"},
    };
    for (const auto& [amount, shown] : cases) {
        SCOPED_TRACE(shown);
        // The patch replaces "amount" alone, so decimals and uiAmount remain valid and cannot
        // cause the failure.
        EXPECT_EQ(error_of({account(ACCOUNT_1), account(ACCOUNT_2, {{"tokenAmount", {{"amount", amount}}}})}),
                  "Internal error: token account `" + std::string(ACCOUNT_2) + "`: tokenAmount.amount " + shown +
                      " is no whole number of raw units");
    }
    // An absent amount takes its own branch of the message, "missing", apart from the one for a
    // value of the wrong type.
    auto without = account(ACCOUNT_2);
    without.parsed["info"]["tokenAmount"].erase("amount");
    EXPECT_EQ(error_of({without}), "Internal error: token account `" + std::string(ACCOUNT_2) +
                                       "`: tokenAmount.amount missing is no whole number of raw units");
}

TEST(TokenAccountReading, ProgramsLookupAndOrder) {
    // Mint keys that differ only in the case of their letters.
    constexpr const char* LISTED = "mintextmvvpkgcg6kzxnuj58ysbnaxs35mnoxv56iw5";
    // Neither spelling is in the mint list, so each serves as its own symbol, and the two tie once
    // lower-cased.
    constexpr const char* AQUA = "Aquamar457p4ye36ts5g6t48f4r4f39jsa8kc7dp754";
    constexpr const char* AQUA_LOWER = "aquamar457p4ye36ts5g6t48f4r4f39jsa8kc7dp754";
    constexpr const char* ZED = "Zed4kujqo2vob8x4ej9grrx6buri9tisoqfa6caff1x";
    // The decimals 1 and 9 here and 2 from the node are all different, so the expected row shows
    // which source was used.
    const std::vector<token::MintWithSupply> mints = {
        {"1", "old", "MINTEXTMVVPKGCG6KZXNUJ58YSBNAXS35MNOXV56IW5", 1, std::nullopt, {}},
        {"2", "beta", "MintextmvvpkgcG6kzxnuj58ysbnaxs35mnoxv56iw5", 9, std::nullopt, {}},  // same key lower-cased: the later one counts
    };
    // Neither its address nor its empty parsed data would pass the checks, so the reading succeeds
    // only if encoded entries are skipped before validation.
    solana::KeyedParsedAccount unparsed;  // the node sent it encoded: left out
    unparsed.pubkey = "Encoded";
    unparsed.program_owner = CLASSIC;
    unparsed.encoded = true;
    // Zed comes first so that the sort has to move it last. The third entry's program is neither
    // token program and is still expected as "classic".
    const std::vector<solana::KeyedParsedAccount> accounts = {
        account(ACCOUNT_1, {{"mint", ZED}}),
        account(ACCOUNT_2, {{"mint", LISTED}, {"tokenAmount", {{"decimals", 2}}}}),
        unparsed,
        account(ACCOUNT_3, {{"mint", AQUA}}, "SomeOtherProgram1111111111111111111111111111"),
        account(ACCOUNT_4, {{"mint", AQUA_LOWER}}, TOKEN_2022),
    };
    auto rows = read(accounts, build_mint_lookup(mints));
    ASSERT_TRUE(rows.ok());
    // Short names keep the expected order legible. A text outside this map makes at() throw, which
    // fails the test.
    const std::map<std::string, std::string> labels = {
        {ACCOUNT_1, "A1"}, {ACCOUNT_2, "A2"}, {ACCOUNT_3, "A3"}, {ACCOUNT_4, "A4"},
        {AQUA, "Aqua"},    {AQUA_LOWER, "aqua"}, {ZED, "Zed"},   {"beta", "beta"}};
    // Each entry reads address:symbol:program:decimals. Sorting without lower-casing would give
    // Aqua, Zed, aqua, beta, as capitals come first in byte order.
    std::vector<std::string> order;
    for (const auto& row : *rows)
        order.push_back(labels.at(row.address) + ":" + labels.at(row.token_symbol) + ":" + row.program + ":" +
                        std::to_string(row.decimals));
    // The two aqua keys are equal once lower-cased and keep the node's order. A listed mint takes
    // its symbol from the list but its decimals from the chain: beta's entry says 9, the node 2.
    EXPECT_EQ(order, (std::vector<std::string>{"A3:Aqua:classic:3", "A4:aqua:2022:3", "A2:beta:classic:2",
                                               "A1:Zed:classic:3"}));
}

// Addresses and mints are stored and shown as addresses, and a wallet's reading holds only its
// own accounts: anything else from the node fails the reading, so nothing of it is written.
TEST(TokenAccountReading, AddressesMintsAndOwnerMustBeTheWalletsKeys) {
    // 1 << 20 is 1048576, the count the messages give in place of the text.
    const std::string huge(1 << 20, 'A');
    const std::string markup = "<img src=x onerror=alert(1)>";
    struct Case {
        std::string what;
        std::string address;
        json changes;
        std::string error;
    };
    // Each case spoils one of address, mint and owner, which are checked in that order. A mint
    // with a leading space has 45 characters and reports its size, not its alphabet, so excess
    // length is caught first. Messages quote the 44-character OTHER_OWNER but give just a count
    // for texts of 45.
    const Case cases[] = {
        {"address of markup", markup, json::object(),
         "Internal error: token account address: invalid pubkey `<img src=x onerror=alert(1)>`: Invalid Base58 string"},
        {"address of a link", "javascript:alert(1)", json::object(),
         "Internal error: token account address: invalid pubkey `javascript:alert(1)`: Invalid Base58 string"},
        {"address of a megabyte", huge, json::object(),
         "Internal error: token account address: invalid pubkey (1048576 characters): String is the wrong size"},
        {"address too short", "abc", json::object(),
         "Internal error: token account address: invalid pubkey `abc`: String is the wrong size"},
        {"empty address", "", json::object(),
         "Internal error: token account address: invalid pubkey ``: String is the wrong size"},
        {"mint of markup", ACCOUNT_2, {{"mint", markup}},
         "Internal error: token account mint: invalid pubkey `<img src=x onerror=alert(1)>`: Invalid Base58 string"},
        {"mint of a megabyte", ACCOUNT_2, {{"mint", huge}},
         "Internal error: token account mint: invalid pubkey (1048576 characters): String is the wrong size"},
        {"mint with a space", ACCOUNT_2, {{"mint", std::string(" ") + MINT}},
         "Internal error: token account mint: invalid pubkey (45 characters): String is the wrong size"},
        {"mint of the wrong alphabet", ACCOUNT_2, {{"mint", "0OIl"}},
         "Internal error: token account mint: invalid pubkey `0OIl`: Invalid Base58 string"},
        {"owner absent", ACCOUNT_2, {{"owner", nullptr}}, "Internal error: missing owner in token account"},
        {"owner not text", ACCOUNT_2, {{"owner", 5}}, "Internal error: missing owner in token account"},
        {"another owner", ACCOUNT_2, {{"owner", OTHER_OWNER}},
         "Internal error: token account `" + std::string(ACCOUNT_2) + "`: owner `" + OTHER_OWNER +
             "` is not the wallet"},
        {"owner of a megabyte", ACCOUNT_2, {{"owner", huge}},
         "Internal error: token account `" + std::string(ACCOUNT_2) + "`: owner (1048576 characters) is not the wallet"},
        {"owner with a space", ACCOUNT_2, {{"owner", std::string(OWNER) + " "}},
         "Internal error: token account `" + std::string(ACCOUNT_2) + "`: owner (45 characters) is not the wallet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good account in front has already produced a row when the bad one is met; that row
        // must be dropped as well.
        EXPECT_EQ(error_of({account(ACCOUNT_1), account(c.address, c.changes), account(ACCOUNT_3)}), c.error);
    }
}

TEST(TokenAccountReading, UnicodeLowerCasing) {
    // ASCII letters are lowered without consulting a locale.
    EXPECT_EQ(unicode_lower("ABC xyz"), "abc xyz");
    // Needs the "C.UTF-8" locale: if it could not be created, letters beyond ASCII would come back
    // unchanged.
    EXPECT_EQ(unicode_lower("\xc3\x89\xce\xa3\xd0\x96"), "\xc3\xa9\xcf\x83\xd0\xb6");  // ÉΣЖ -> éσж
    // 0xff cannot begin a UTF-8 sequence and 0xc3 lacks its second byte. Each is copied singly and
    // decoding resumes at the next byte.
    EXPECT_EQ(unicode_lower("A\xff\xc3"), "a\xff\xc3");                              // stray bytes stay
}

}  // namespace
}  // namespace pelmor::account
