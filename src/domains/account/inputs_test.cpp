/*
 * Checks the two JSON readers of the account commands against accepted and refused texts. Each
 * test holds a table of inputs with the outcome expected, runs every row through `outcome`, and
 * then reads one accepted text again to look at the values themselves. Success is folded into the
 * word "ok", so one string comparison serves both kinds of row, and the failure wording is pinned
 * letter for letter.
 */
#include <gtest/gtest.h>

#include "core/json_reader.h"
#include "domains/account/inputs.h"

namespace pelmor::account {
namespace {

// The reader's text for a JSON text, or "ok".
template <typename Reader>
std::string outcome(Reader reader, const std::string& text) {
    // `reader` is any callable that takes the parsed JSON, which lets both tests share this
    // helper.
    auto result = reader(json_reader::parse_arguments(text));
    return result.ok() ? "ok" : result.error().display();
}

TEST(AccountInputs, TransferInputForms) {
    const auto read = [](const nlohmann::json& v) { return read_token_transfer_input(v); };
    struct Case {
        std::string input;
        std::string expected;
    };
    // The rows sit on the edges: 255 fits a u8 and 256 does not, and 7 or 9 elements miss the 8
    // from either side with different texts. A JSON integer is accepted for `amount_ui`, the
    // string "1" is not.
    const Case cases[] = {
        {R"({"sender_wallet_id":"w","from_token_account":"f","mint":"m","symbol":"S","recipient_pubkey":"r",
            "amount_ui":1,"decimals":6,"extra":true})", "ok"},
        {R"(["w","f","m","S",null,"r",1.5,255])", "ok"},
        {R"(["w","f","m","S","2022","r",1.5,0])", "ok"},
        {R"(["w","f","m","S",null,"r",1.5])", "invalid length 7, expected struct TokenTransferInput with 8 elements"},
        {R"(["w","f","m","S",null,"r",1.5,6,0])", "invalid length 9, expected fewer elements in array"},
        {R"("text")", "invalid type: string \"text\", expected struct TokenTransferInput"},
        {R"({"sender_wallet_id":"w","from_token_account":"f","symbol":"S","recipient_pubkey":"r","amount_ui":1,
            "decimals":6})", "missing field `mint`"},
        {R"({"sender_wallet_id":"w","from_token_account":"f","mint":"m","symbol":"S","recipient_pubkey":"r",
            "amount_ui":1,"decimals":256})", "invalid value: integer `256`, expected u8"},
        {R"({"sender_wallet_id":"w","from_token_account":"f","mint":"m","symbol":"S","recipient_pubkey":"r",
            "amount_ui":"1","decimals":6})", "invalid type: string \"1\", expected f64"},
        {R"(["w","f","m","S",7,"r",1.5,6])", "invalid type: integer `7`, expected a string"},
    };
    for (const auto& c : cases) {
        // Every row fails on the same source line, so the trace is what names the input at fault.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(outcome(read, c.input), c.expected);
    }

    // `outcome` drops the values, so this array shows that each position lands in its own member:
    // the fifth, "2022", in `program` and the sixth in `recipient_pubkey`.
    const auto input = read_token_transfer_input(json_reader::parse_arguments(R"(["w","f","m","S","2022","r",2.5,9])"));
    ASSERT_TRUE(input.ok());
    EXPECT_EQ(input->sender_wallet_id, "w");
    EXPECT_EQ(input->from_token_account, "f");
    EXPECT_EQ(input->program, "2022");
    EXPECT_EQ(input->recipient_pubkey, "r");
    EXPECT_EQ(input->amount_ui, 2.5);
    EXPECT_EQ(input->decimals, 9);
}

TEST(AccountInputs, CreateAtaInputForms) {
    const auto read = [](const nlohmann::json& v) { return read_create_ata_input(v); };
    struct Case {
        std::string input;
        std::string expected;
    };
    // `program` may be left out of an object, but an array must still fill its place with null:
    // two elements are refused.
    const Case cases[] = {
        {R"({"walletId":"w","mint":"m"})", "ok"},
        {R"({"walletId":"w","mint":"m","program":null})", "ok"},
        {R"(["w","m",null])", "ok"},
        {R"(["w","m"])", "invalid length 2, expected struct CreateAtaFrontendInput with 3 elements"},
        {R"(["w","m",null,null])", "invalid length 4, expected fewer elements in array"},
        {R"(5)", "invalid type: integer `5`, expected struct CreateAtaFrontendInput"},
        {R"({"mint":"m"})", "missing field `walletId`"},
        {R"({"walletId":"w","mint":"m","program":2022})", "invalid type: integer `2022`, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(outcome(read, c.input), c.expected);
    }
    const auto input = read_create_ata_input(json_reader::parse_arguments(R"({"walletId":"w","mint":"m","program":"2022"})"));
    ASSERT_TRUE(input.ok());
    EXPECT_EQ(input->wallet_id, "w");
    EXPECT_EQ(input->program, "2022");
}

}  // namespace
}  // namespace pelmor::account
