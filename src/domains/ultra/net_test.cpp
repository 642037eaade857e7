// The aggregator's order and execute clients through a scripted transport: what each asks for,
// and the text of every kind of answer, including those a server cannot provoke (a client that
// cannot be set up, a transport that hands over more than the bound).
#include <gtest/gtest.h>

#include "core/settings.h"
#include "domains/ultra/net.h"
#include "testing/scripted_transport.h"

namespace pelmor::ultra {
namespace {

using testing::ScriptedTransport;
using Outcome = ScriptedTransport::Outcome;
using Kind = http::SendFailure::Kind;

// The fields are filled by position: wallet, input mint, output mint, amount, then a slippage of
// 50, so a reordering of OrderRequest's members would change what is asked for.
const OrderRequest ORDER{"Wa11et", "In", "Out", 1000000, 50};

// Folds both outcomes into one string, so a case compares a single text. A success gives just
// "order": the record's fields are not looked at here.
std::string order_text(const ScriptedTransport& transport) {
    auto order = request_order(transport, ORDER);
    return order ? "order" : order.error().display();
}

// Unlike order_text, a success gives the record's own status, which shows that the body was
// decoded.
std::string execute_text(const ScriptedTransport& transport) {
    auto verdict = request_execute(transport, "c2lnbmVk", "r-1");
    return verdict ? verdict->status : verdict.error().display();
}

TEST(AggregatorClient, AsksWithItsTimeOutAndBound) {
    // One scripted answer serves both calls, so its body has to decode as either record.
    ScriptedTransport transport({http::Response{200, R"({"status":"Success"})"}});
    ASSERT_EQ(order_text(transport), "order");
    ASSERT_EQ(execute_text(transport), "Success");
    const auto requests = transport.requests();
    // Stops the test here on a wrong count, as the indexing below would run past the end. The
    // order call came first, so it is requests[0].
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, http::Method::Get);
    EXPECT_EQ(requests[0].url, order_url(settings::aggregator_origin(), ORDER));
    EXPECT_EQ(requests[1].method, http::Method::Post);
    EXPECT_EQ(requests[1].url, settings::aggregator_origin() + "/ultra/v1/execute");
    // Compared as text, not as JSON: the order of the keys and the lack of spaces count too.
    EXPECT_EQ(requests[1].body, R"({"signedTransaction":"c2lnbmVk","requestId":"r-1"})");
    ASSERT_EQ(requests[1].headers.size(), 1u);
    EXPECT_EQ(requests[1].headers[0].value, "application/json");
    for (const auto& request : requests) {
        EXPECT_EQ(request.timeout, ULTRA_TIMEOUT);
        EXPECT_EQ(request.max_body_bytes, 4u * 1024 * 1024);
    }
}

TEST(AggregatorClient, EveryKindOfAnswerHasItsText) {
    const std::string order_url_text = "error sending request for url (" + order_url(settings::aggregator_origin(), ORDER) + ")";
    const std::string decoding = "error decoding response body";
    http::Response cut(200, R"({"status":)");
    cut.body_error = "Timeout was reached";
    // The part that did arrive, "<html>", is dropped: the expected text ends after "Ultra API
    // error: ".
    http::Response cut_failure(502, "<html>");
    cut_failure.body_error = "Timeout was reached";
    // ISO-8859-1 bytes: E9 and E0 must come out as the UTF-8 pairs C3 A9 and C3 A0.
    http::Response latin(503, "d\xE9j\xE0 vu");
    latin.content_type = "text/plain; charset=ISO-8859-1";
    // The two texts differ only where no answer came, as each names its own URL. In the last case
    // 20 bytes of record and 4,194,304 spaces exceed the bound by 20; blanks after a JSON value
    // are legal, so only the bound can refuse it.
    const struct {
        const char* name;
        Outcome outcome;
        std::string order;
        std::string execute;
    } cases[] = {
        {"no handle", fail(http::SendFailure{Kind::Setup, "could not create an HTTP handle"}),
         "could not create an HTTP handle", "could not create an HTTP handle"},
        {"no answer in time", fail(http::SendFailure{Kind::NoResponse, "Timeout was reached", true}), order_url_text,
         "error sending request for url (" + settings::aggregator_origin() + "/ultra/v1/execute)"},
        {"refused status", http::Response{400, R"({"error":"bad"})"}, R"(Ultra API error: {"error":"bad"})",
         R"(Ultra API error: {"error":"bad"})"},
        {"status of another charset", latin, "Ultra API error: d\xC3\xA9j\xC3\xA0 vu",
         "Ultra API error: d\xC3\xA9j\xC3\xA0 vu"},
        {"status whose body was cut", cut_failure, "Ultra API error: ", "Ultra API error: "},
        {"success whose body was cut", cut, decoding, decoding},
        {"success that is not the record", http::Response{200, R"({} x)"}, decoding, decoding},
        // A record past the bound is not read, even when the transport hands it over whole.
        {"record beyond the bound", http::Response{200, R"({"status":"Success"})" + std::string(4 << 20, ' ')},
         decoding, decoding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transport for each case, so no outcome carries over to the next.
        ScriptedTransport transport({c.outcome});
        EXPECT_EQ(order_text(transport), c.order);
        EXPECT_EQ(execute_text(transport), c.execute);
    }
}

}  // namespace
}  // namespace pelmor::ultra
