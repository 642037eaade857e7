// get_sol_to_usdc_quote_cmd against the fake aggregator.
#include <gtest/gtest.h>

#include "aggregator_fixture.h"
#include "domains/jupiter/api.h"

namespace pelmor::jupiter {
namespace {

using testing::answer_of;
using testing::ScriptedAnswer;
using Behaviour = ScriptedAnswer::Behaviour;

// Drives the SOL to USDC quote with scripted HTTP answers and checks both the request that goes
// out and the text that comes back. Most tests set the fake server's next answer, run the command
// through its JSON arguments and compare the returned string, where failures carry an "error: "
// prefix. The time-out checks call the quote function directly, so their messages lack that
// prefix. The target is compared as one whole string, so parameter order and values both count;
// its amount must stay equal to the 100000000 lamports the tests pass.
constexpr const char* QUOTE_TARGET =
    "/swap/v1/quote?inputMint=So11111111111111111111111111111111111111112"
    "&outputMint=EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v&amount=100000000"
    "&slippageBps=50&restrictIntermediateTokens=true";

class QuoteCommand : public ::testing::Test {
protected:
    // Takes JSON rather than an integer so that a test can also pass values the command's argument
    // decoding must refuse, such as a string or null.
    std::string quote(const nlohmann::json& amount) {
        return answer_of("get_sol_to_usdc_quote_cmd", {{"amountLamports", amount}});
    }
    testing::FakeAggregator aggregator;
};

TEST_F(QuoteCommand, AsksForWrappedSolToUsdcWithItsOwnUserAgent) {
    aggregator.server.answer_with(
        ScriptedAnswer::json(200, R"({"inputMint":"So1","outAmount":"12345678","routePlan":[],"x":{"y":1}})"));
    EXPECT_EQ(quote(100000000), "12.345678");
    const auto requests = aggregator.server.requests();
    // Stops the test here if the count is wrong, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, QUOTE_TARGET);
    EXPECT_EQ(requests[0].header("User-Agent"), std::string(QUOTE_USER_AGENT));
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_TRUE(requests[0].body.empty());
}

// Zero is a well-formed amount and gets its own message, while a negative, fractional, string or
// null amount fails as an invalid argument. Only the prefix of that second message is compared,
// leaving the detail after it free.
TEST_F(QuoteCommand, RefusedAmountsSendNothing) {
    EXPECT_EQ(quote(0), "error: amount_lamports must be > 0");
    for (const nlohmann::json& amount : {nlohmann::json(-5), nlohmann::json(1.5), nlohmann::json("5"), nlohmann::json()}) {
        SCOPED_TRACE(amount.dump());
        EXPECT_EQ(quote(amount).rfind("error: invalid args `amountLamports` for command `get_sol_to_usdc_quote_cmd`: ", 0),
                  0u);
    }
    EXPECT_TRUE(aggregator.server.requests().empty());
}

TEST_F(QuoteCommand, AnswersEveryKindOfAnswerWithItsText) {
    struct Case {
        ScriptedAnswer answer;
        std::string expected;
    };
    const std::string parse_failed = "error: quote json parse failed: error decoding response body";
    // Dividing by 10^6 turns 2500000 into 2.5, and a bare array is read by position. The largest
    // unsigned 64-bit value passes but one more gives null; both round to the same double, so a
    // range check on the double alone could not separate them. The long HTML body has 6 +
    // 1,000,000 bytes: 6 + 506 = 512 are kept, then an ellipsis and the full size. In the
    // ISO-8859-1 case, byte E9 must come out as UTF-8 C3 A9.
    const Case cases[] = {
        {ScriptedAnswer::json(200, R"(["2500000"])"), "2.5"},
        {ScriptedAnswer::json(200, R"({"outAmount":null})"), "error: quote response missing outAmount"},
        {ScriptedAnswer::json(200, R"({"inAmount":"1"})"), "error: quote response missing outAmount"},
        {ScriptedAnswer::json(200, R"({"outAmount":12345678})"), parse_failed},
        {ScriptedAnswer::json(200, R"({"outAmount":"1","outAmount":"1"})"), parse_failed},
        {ScriptedAnswer::json(200, R"({"outAmount":"1"}, )"), parse_failed},
        {ScriptedAnswer::json(200, ""), parse_failed},
        {ScriptedAnswer::json(200, R"({"outAmount":"18446744073709551615"})"), "18446744073709.55"},
        // Numbers that no token amount can be: no estimate, never a figure on the page.
        {ScriptedAnswer::json(200, R"({"outAmount":"-2500000"})"), "null"},
        {ScriptedAnswer::json(200, R"({"outAmount":"-0"})"), "null"},
        {ScriptedAnswer::json(200, R"({"outAmount":"18446744073709551616"})"), "null"},
        {ScriptedAnswer::json(200, R"({"outAmount":"1e300"})"), "null"},
        {ScriptedAnswer::json(200, R"({"outAmount":"NaN"})"), "null"},
        {ScriptedAnswer::json(200, R"({"outAmount":"Infinity"})"), "null"},
        {ScriptedAnswer::json(200, R"({"outAmount":"abc"})"), "error: invalid outAmount: invalid float literal"},
        {ScriptedAnswer::json(200, R"({"outAmount":""})"),
         "error: invalid outAmount: cannot parse float from empty string"},
        {{404, {{"Content-Type", "text/plain"}}, "no route"}, "error: quote api returned bad status: 404 Not Found body=no route"},
        {ScriptedAnswer::json(429, R"({"error":"slow down"})"),
         R"(error: quote api returned bad status: 429 Too Many Requests body={"error":"slow down"})"},
        {{503, {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "d\xE9j\xE0 vu"},
         "error: quote api returned bad status: 503 Service Unavailable body=d\xC3\xA9j\xC3\xA0 vu"},
        {{599, {}, ""}, "error: quote api returned bad status: 599 <unknown status code> body="},
        {{502, {{"Content-Type", "text/html"}}, "<html>" + std::string(1'000'000, 'x')},
         "error: quote api returned bad status: 502 Bad Gateway body=<html>" + std::string(506, 'x') +
             "\u2026 (1000006 bytes)"},
    };
    for (const Case& c : cases) {
        // Cut to 80 bytes so that a failure does not print the megabyte body.
        SCOPED_TRACE(c.answer.body.substr(0, 80));
        aggregator.server.answer_with(c.answer);
        EXPECT_EQ(quote(100000000), c.expected);
    }
}

TEST_F(QuoteCommand, NoAnswerInTimeNamesTheRequestUrl) {
    // Built from the fake's own origin; the held request and the closed connection must both give
    // this same text.
    const std::string sending_failed =
        "quote http request failed: error sending request for url (" + aggregator.server.origin() + QUOTE_TARGET + ")";
    // The fake holds the request; the time-out is shortened so the test does not wait 5 s.
    aggregator.server.answer_with(ScriptedAnswer::with(Behaviour::Hold));
    // Called directly because the quote helper has no time-out parameter.
    auto held = get_sol_to_usdc_quote(http::HttpClient(), 100000000, std::chrono::milliseconds(300));
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().message, sending_failed);

    // A body that stops coming counts as unreadable.
    aggregator.server.answer_with({200, {}, R"({"outAmount":)", Behaviour::HeadThenHold});
    auto partial = get_sol_to_usdc_quote(http::HttpClient(), 100000000, std::chrono::milliseconds(300));
    ASSERT_FALSE(partial.ok());
    EXPECT_EQ(partial.error().message, "quote json parse failed: error decoding response body");

    // Goes through the command again, hence the added prefix in the expected text.
    aggregator.server.answer_with(ScriptedAnswer::with(Behaviour::Close));
    EXPECT_EQ(quote(100000000), "error: " + sending_failed);
}

// Uses no fixture, so no fake server is started and the origin is set by hand.
TEST(QuoteCommandOffline, NothingListeningIsASendingFailure) {
    const std::string origin = testing::closed_origin();
    ::setenv("PELMOR_AGGREGATOR_ORIGIN", origin.c_str(), 1);
    // A non-fatal check, so a mismatch still reaches the line that unsets the variable and later
    // tests do not inherit the closed origin.
    EXPECT_EQ(answer_of("get_sol_to_usdc_quote_cmd", {{"amountLamports", 100000000}}),
              "error: quote http request failed: error sending request for url (" + origin + QUOTE_TARGET + ")");
    ::unsetenv("PELMOR_AGGREGATOR_ORIGIN");
}

}  // namespace
}  // namespace pelmor::jupiter
