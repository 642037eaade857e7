// ultra_get_order against the fake aggregator.
#include <gtest/gtest.h>

#include "aggregator_fixture.h"
#include "domains/ultra/net.h"
#include "session/global_session.h"

namespace pelmor::ultra {
namespace {

using testing::answer_of;
using testing::ScriptedAnswer;
using Behaviour = ScriptedAnswer::Behaviour;

// Runs the ultra_get_order command by its name with JSON arguments and checks the two ends of the
// path: the request target that the fake aggregator recorded, and the answer text, which is either
// the order as JSON or a line starting with "error: ". Each test varies the arguments made here or
// the scripted answer. A slippage left at its default is sent as an explicit null, which is not
// the same input as a missing key.
nlohmann::json order_arguments(nlohmann::json slippage = nullptr) {
    nlohmann::json arguments = {{"walletPubkey", "Wa11et"}, {"inputMint", "In"}, {"outputMint", "Out"},
                                {"amount", 1000000}};
    arguments["slippageBps"] = slippage;
    return arguments;
}

class OrderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        session::clear_session();  // the order needs no unsealed database
        // An empty object already decodes as an order, so tests that look only at the request need
        // no answer of their own.
        aggregator.server.answer_with(ScriptedAnswer::json(200, "{}"));
    }
    std::string order(const nlohmann::json& arguments) { return answer_of("ultra_get_order", arguments); }
    std::string last_target() {
        const auto requests = aggregator.server.requests();
        // The placeholder makes a comparison fail readably when nothing was sent, where back() on
        // an empty list would be undefined.
        return requests.empty() ? "<none>" : requests.back().target;
    }
    // GoogleTest builds a new fixture for each test, so the recorded requests start empty; the
    // test that expects none relies on this.
    testing::FakeAggregator aggregator;
};

TEST_F(OrderCommand, QueryPairsComeInOrderTrimmedAndFormEncoded) {
    struct Case {
        nlohmann::json arguments;
        std::string query;
    };
    nlohmann::json without_slippage = order_arguments();
    without_slippage.erase("slippageBps");
    nlohmann::json spaced = order_arguments(50);
    // The no-break space U+00A0 must go too, so trimming only ASCII whitespace would not pass.
    spaced["walletPubkey"] = " \t\nWa11et\r\n\u00a0";
    // A value of blanks alone keeps its pair with nothing after the equals sign.
    spaced["inputMint"] = "  ";
    // Form encoding turns the space into + and escapes &, = and /, while U+00E9 becomes its two
    // UTF-8 bytes, %C3%A9.
    spaced["outputMint"] = "a b&c=d/\u00e9";
    nlohmann::json extremes = order_arguments(65535);
    // This is 2^64 - 1, which would not survive a detour through a double or a signed 64-bit
    // integer.
    extremes["amount"] = 18446744073709551615u;
    // Zero is a value and is sent as slippageBps=0, whereas null or a missing key drops the pair.
    nlohmann::json zero = order_arguments(0);
    zero["amount"] = 0;
    const Case cases[] = {
        {without_slippage, "wallet=Wa11et&inputMint=In&outputMint=Out&amount=1000000"},
        {order_arguments(nullptr), "wallet=Wa11et&inputMint=In&outputMint=Out&amount=1000000"},
        {spaced, "wallet=Wa11et&inputMint=&outputMint=a+b%26c%3Dd%2F%C3%A9&amount=1000000&slippageBps=50"},
        {extremes, "wallet=Wa11et&inputMint=In&outputMint=Out&amount=18446744073709551615&slippageBps=65535"},
        {zero, "wallet=Wa11et&inputMint=In&outputMint=Out&amount=0&slippageBps=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // rfind with position 0 looks only at the start, so this is a prefix test: the answer must
        // be order JSON, not an error.
        EXPECT_EQ(order(c.arguments).rfind("{\"mode\":null,", 0), 0u);
        EXPECT_EQ(last_target(), "/ultra/v1/order?" + c.query);
    }
    const auto request = aggregator.server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_FALSE(request.header("User-Agent").has_value());
}

TEST_F(OrderCommand, ArgumentsOfAnotherTypeOrRangeSendNothing) {
    // 65536 is one past the 16-bit range. 50.0 and 1e3 are whole numbers but JSON floats, and they
    // are refused like 1.5.
    const std::pair<std::string, nlohmann::json> cases[] = {
        {"slippageBps", 65536}, {"slippageBps", -1}, {"slippageBps", 1.5},   {"slippageBps", 50.0},
        {"slippageBps", "50"},  {"amount", "1000"},  {"amount", -1},         {"amount", 1e3},
        {"walletPubkey", nullptr}, {"inputMint", 5},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key + " " + value.dump());
        nlohmann::json arguments = order_arguments(50);
        arguments[key] = value;
        EXPECT_EQ(order(arguments).rfind("error: invalid args `" + key + "` for command `ultra_get_order`: ", 0), 0u);
    }
    nlohmann::json missing = order_arguments(50);
    missing.erase("amount");
    EXPECT_EQ(order(missing), "error: invalid args `amount` for command `ultra_get_order`: command ultra_get_order "
                              "missing required key amount");
    // Checked once after all the cases: the arguments are refused before anything goes out.
    EXPECT_TRUE(aggregator.server.requests().empty());
}

TEST_F(OrderCommand, AnswersTheOrderOrTheTextOfWhatCameBack) {
    const std::string decoding = "error: error decoding response body";
    // Any status outside 2xx here quotes the body, converted from its charset: byte 0x93 of
    // windows-1252 comes out as E2 80 9C. The long page is cut to 512 bytes, "<html>" plus 506
    // letters, followed by its full size of 3000006. Under a 2xx status, a body that is empty, not
    // JSON, of a wrong field type, with a repeated key or with trailing data gives the decoding
    // error.
    const std::pair<ScriptedAnswer, std::string> cases[] = {
        {ScriptedAnswer::json(200, R"({"errorCode":3,"errorMessage":"Insufficient funds","requestId":"r"})"),
         "errorCode\":3,\"errorMessage\":\"Insufficient funds\"}"},
        {ScriptedAnswer::json(400, R"({"error":"Invalid inputMint"} )"),
         R"(error: Ultra API error: {"error":"Invalid inputMint"} )"},
        {ScriptedAnswer::json(500, ""), "error: Ultra API error: "},
        {{502, {{"Content-Type", "text/html; charset=windows-1252"}}, "<p>\x93" "busy\x94</p>"},
         "error: Ultra API error: <p>\xE2\x80\x9C" "busy\xE2\x80\x9D</p>"},
        // A 3 MB error page is quoted by its beginning and its size.
        {{503, {{"Content-Type", "text/html"}}, "<html>" + std::string(3'000'000, 'e')},
         "error: Ultra API error: <html>" + std::string(506, 'e') + "\u2026 (3000006 bytes)"},
        {{200, {{"Content-Type", "text/html"}}, "<html>ok</html>"}, decoding},
        {ScriptedAnswer::json(200, ""), decoding},
        {{204, {}, ""}, decoding},
        {ScriptedAnswer::json(200, R"({"inAmount":1000000})"), decoding},
        {ScriptedAnswer::json(200, R"({"requestId":"a","requestId":"a"})"), decoding},
        {ScriptedAnswer::json(200, R"({} {})"), decoding},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.body.substr(0, 80));
        aggregator.server.answer_with(answer);
        const std::string got = order(order_arguments(50));
        // Errors are compared whole; an order is compared only by its end, where the error fields
        // stand, because other fields precede them.
        if (expected.starts_with("error: "))
            EXPECT_EQ(got, expected);
        else
            EXPECT_TRUE(got.ends_with(expected)) << got;
    }
}

TEST_F(OrderCommand, NoAnswerNamesTheWholeRequestUrl) {
    const std::string url = aggregator.server.origin() + "/ultra/v1/order?wallet=Wa11et&inputMint=In&outputMint=Out"
                                                         "&amount=1000000&slippageBps=50";
    aggregator.server.answer_with(ScriptedAnswer::with(Behaviour::Close));
    EXPECT_EQ(order(order_arguments(50)), "error: error sending request for url (" + url + ")");

    // Held past the time-out (shortened here from its 30 s).
    aggregator.server.answer_with(ScriptedAnswer::with(Behaviour::Hold));
    // Called directly because the command takes no time-out. The values match order_arguments(50),
    // so the URL is the same, but the "error: " prefix is missing, as the command adds it.
    auto held = request_order(http::HttpClient(), {"Wa11et", "In", "Out", 1000000, 50}, std::chrono::milliseconds(300));
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().display(), "error sending request for url (" + url + ")");

    const std::string origin = testing::closed_origin();
    ::setenv("PELMOR_AGGREGATOR_ORIGIN", origin.c_str(), 1);
    // The origin is changed after an earlier call in this test, so the command has to read it anew
    // each time. The substr keeps the path and query of the old URL and puts them behind the new
    // origin.
    EXPECT_EQ(order(order_arguments(50)),
              "error: error sending request for url (" + origin + url.substr(aggregator.server.origin().size()) + ")");
}

}  // namespace
}  // namespace pelmor::ultra
