/*
 * Checks the quote code at three levels: the URL text it builds, the parsing of response bodies
 * and number texts, and the whole client run against a scripted transport. The first three tests
 * call plain functions with tables of input and expected output. The client test feeds one
 * prepared outcome per case and then inspects both the text that came back and the request the
 * transport recorded, so no network is touched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings.h"
#include "domains/jupiter/api.h"
#include "domains/jupiter/net.h"
#include "testing/scripted_transport.h"

namespace pelmor::jupiter {
namespace {

TEST(QuoteRequest, UrlCarriesTheAmountBetweenTheMintsAndTheFixedTail) {
    // 100000000 is 0.1 SOL in lamports (9 decimals); the amount goes into the query in base units,
    // with no decimal point.
    EXPECT_EQ(quote_url("https://agg.invalid", 100000000),
              "https://agg.invalid/swap/v1/quote?inputMint=So11111111111111111111111111111111111111112"
              "&outputMint=EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v&amount=100000000"
              "&slippageBps=50&restrictIntermediateTokens=true");
    // The largest 64-bit unsigned value must come through digit for digit; the closing "&" in the
    // search text rules out a longer number.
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
    // Values too large for a double become infinity and values too small become zero; neither
    // counts as an error.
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
    // NaN compares unequal even to itself, so it cannot go through the EXPECT_EQ table above.
    EXPECT_TRUE(std::isnan(parse_float_literal("NaN").value()));
    EXPECT_EQ(parse_float_literal("").error().message, "cannot parse float from empty string");
    // The whole text has to be a decimal literal. Several of these would pass a strtod-style
    // reader, which skips leading blanks, takes hex and stops at the first odd character.
    for (const std::string text : {"abc", " 1", "1 ", "1,5", "--1", "+-1", "1e", "e5", ".", "+", "0x10", "nan(1)",
                                   "1_000", "١"}) {
        SCOPED_TRACE(text);
        auto parsed = parse_float_literal(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, "invalid float literal");
    }
}

// The quote client through a scripted transport: what it asks for, and the texts of the answers a
// server cannot provoke (a client that cannot be set up, a transport that hands over more than the
// bound); the loopback suite covers the rest.
TEST(QuoteClient, AsksWithItsUserAgentTimeOutAndBoundAndNamesEachFailure) {
    using testing::ScriptedTransport;
    using Kind = http::SendFailure::Kind;
    const std::string url = quote_url(settings::aggregator_origin(), 100000000);
    // The last case is valid JSON followed by 1048576 spaces. JSON allows such spaces, so only its
    // size, 17 bytes over the bound, makes it fail.
    const struct {
        const char* name;
        ScriptedTransport::Outcome outcome;
        // Either the outAmount of a successful quote or the full error message. Only the setup
        // failure repeats the transport's own detail; the two request failures name the URL
        // instead.
        std::string expected;
    } cases[] = {
        {"a quote", http::Response{200, R"({"outAmount":"2500000"})"}, "2500000"},
        {"no handle", fail(http::SendFailure{Kind::Setup, "could not create an HTTP handle"}),
         "failed to build http client: could not create an HTTP handle"},
        {"not an http URL", fail(http::SendFailure{Kind::InvalidUrl, "URL scheme is not allowed (only http and https)"}),
         "quote http request failed: builder error for url (" + url + ")"},
        {"no answer", fail(http::SendFailure{Kind::NoResponse, "Connection refused"}),
         "quote http request failed: error sending request for url (" + url + ")"},
        {"refused status", http::Response{404, "no route"}, "quote api returned bad status: 404 Not Found body=no route"},
        {"quote beyond the bound", http::Response{200, R"({"outAmount":"1"})" + std::string(1 << 20, ' ')},
         "quote json parse failed: error decoding response body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTransport transport({c.outcome});
        auto quote = request_sol_to_usdc_quote(transport, 100000000, QUOTE_TIMEOUT);
        EXPECT_EQ(quote ? quote->outAmount.value_or("<none>") : quote.error().message, c.expected);
        const auto requests = transport.requests();
        // One request per case, failures included, shows that the client does not retry. ASSERT
        // stops here because the checks below index requests[0].
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, http::Method::Get);
        EXPECT_EQ(requests[0].url, url);
        ASSERT_EQ(requests[0].headers.size(), 1u);
        EXPECT_EQ(requests[0].headers[0].name, "User-Agent");
        EXPECT_EQ(requests[0].headers[0].value, QUOTE_USER_AGENT);
        EXPECT_EQ(requests[0].timeout, QUOTE_TIMEOUT);
        EXPECT_EQ(requests[0].max_body_bytes, 1024u * 1024);
    }
}

}  // namespace
}  // namespace pelmor::jupiter
