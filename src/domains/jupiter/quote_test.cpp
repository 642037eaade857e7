#include <gtest/gtest.h>

#include <cmath>

#include "domains/jupiter/api.h"
#include "domains/jupiter/net.h"

namespace pelmor::jupiter {
namespace {

TEST(QuoteRequest, UrlCarriesTheAmountBetweenTheMintsAndTheFixedTail) {
    EXPECT_EQ(quote_url("https://agg.invalid", 100000000),
              "https://agg.invalid/swap/v1/quote?inputMint=So11111111111111111111111111111111111111112"
              "&outputMint=EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v&amount=100000000"
              "&slippageBps=50&restrictIntermediateTokens=true");
    EXPECT_NE(quote_url("", 18446744073709551615u).find("&amount=18446744073709551615&"), std::string::npos);
    EXPECT_EQ(QUOTE_USER_AGENT.size(), 19u);
}

TEST(QuoteResponse, ReadsOutAmountStrictly) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"outAmount":"12345678","inAmount":"1","routePlan":[{"a":1}]})", "12345678"},
        {R"(["12345678"])", "12345678"},
        {R"({"outAmount":null})", "<none>"},
        {R"({})", "<none>"},
        {R"([null])", "<none>"},
        {R"({"outAmount":12345678})", "<fails>"},
        {R"({"outAmount":{"v":"1"}})", "<fails>"},
        {R"({"outAmount":"1","outAmount":"2"})", "<fails>"},
        {R"({"outAmount":"1"} x)", "<fails>"},
        {R"([])", "<fails>"},
        {R"(["1","2"])", "<fails>"},
        {R"("12345678")", "<fails>"},
        {"", "<fails>"},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        auto quote = read_jupiter_quote_response(body);
        EXPECT_EQ(quote ? quote->outAmount.value_or("<none>") : "<fails>", expected);
    }
}

TEST(QuoteAmount, FloatLiteralsReadLikeTheAggregatorWritesThem) {
    const std::pair<std::string, double> values[] = {
        {"12345678", 12345678.0}, {"1.5", 1.5},     {"+2", 2.0},         {"-0.25", -0.25},
        {".5", 0.5},              {"5.", 5.0},      {"1e3", 1000.0},     {"1E-2", 0.01},
        {"1e400", INFINITY},      {"-1e400", -INFINITY}, {"1e-400", 0.0}, {"Infinity", INFINITY},
        {"inf", INFINITY},
    };
    for (const auto& [text, value] : values) {
        SCOPED_TRACE(text);
        auto parsed = parse_float_literal(text);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        EXPECT_EQ(parsed.value(), value);
    }
    EXPECT_TRUE(std::isnan(parse_float_literal("NaN").value()));
    EXPECT_EQ(parse_float_literal("").error().message, "cannot parse float from empty string");
    for (const std::string text : {"abc", " 1", "1 ", "1,5", "--1", "+-1", "1e", "e5", ".", "+", "0x10", "nan(1)",
                                   "1_000", "١"}) {
        SCOPED_TRACE(text);
        auto parsed = parse_float_literal(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, "invalid float literal");
    }
}

}  // namespace
}  // namespace pelmor::jupiter
