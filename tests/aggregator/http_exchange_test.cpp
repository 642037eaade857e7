// The general exchange of the HTTP client against a loopback server: what goes out, and how a
// response that came, one that came in part and one that never came are told apart.
#include <gtest/gtest.h>

#include "aggregator_fixture.h"
#include "platform/http/http_client.h"
#include "platform/http/http_text.h"

namespace pelmor::http {
namespace {

using testing::LoopbackServer;
using testing::ScriptedAnswer;
using Behaviour = ScriptedAnswer::Behaviour;
using namespace std::chrono_literals;

// Each test scripts the server's answer first, then sends a Request through a real HttpClient and
// checks both what came back and what the server recorded. A failed result means that no response
// head arrived or that the URL was refused. Trouble with the body is reported inside a successful
// response, through body_error. Requests start here as plain ones, and tests that need a method,
// headers, a body or a size bound set them afterwards.
Request get(std::string url, std::chrono::milliseconds timeout = 0ms) {
    Request request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

TEST(HttpExchange, GetSendsOnlyTheClientsDefaultsAndTheGivenHeaders) {
    LoopbackServer server;
    server.answer_with({203, {{"Content-Type", "text/plain; charset=utf-8"}}, "fine"});
    Request request = get(server.origin() + "/a/b?x=1&y=%20");
    request.headers = {{"X-One", "1"}};
    auto response = HttpClient().send(request);
    ASSERT_TRUE(response.ok()) << response.error().detail;
    EXPECT_EQ(response->status, 203);
    EXPECT_EQ(response->body, "fine");
    EXPECT_EQ(response->content_type, "text/plain; charset=utf-8");
    EXPECT_FALSE(response->body_error.has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The target must arrive exactly as written: a client that encoded it again would send
    // y=%2520.
    EXPECT_EQ(requests[0].target, "/a/b?x=1&y=%20");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_EQ(requests[0].header("X-One"), "1");
    EXPECT_FALSE(requests[0].header("User-Agent").has_value());
    EXPECT_FALSE(requests[0].header("Content-Type").has_value());
    EXPECT_TRUE(requests[0].body.empty());
}

TEST(HttpExchange, PostSendsItsBodyAtOnceWithoutAskingToContinue) {
    LoopbackServer server;
    server.answer_with(ScriptedAnswer::json(201, "{}"));
    const std::string body(8000, 'b');  // beyond the size at which curl would send Expect
    Request request = get(server.origin() + "/post", 10s);
    request.method = Method::Post;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    auto response = HttpClient().send(request);
    ASSERT_TRUE(response.ok()) << response.error().detail;
    EXPECT_EQ(response->status, 201);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // With Expect: 100-continue, curl holds the body back until the server's interim answer or a
    // short wait, which would delay each large POST.
    EXPECT_FALSE(requests[0].header("Expect").has_value());
}

TEST(HttpExchange, NoResponseHeadIsAFailureAndAPartialBodyIsNot) {
    LoopbackServer server;
    const std::string url = server.origin() + "/slow?q=1";

    server.answer_with(ScriptedAnswer::with(Behaviour::Hold));
    auto held = HttpClient().send(get(url, 300ms));
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().kind, SendFailure::Kind::NoResponse);
    // Both failures here are NoResponse, so this flag alone tells an expired time-out from a
    // connection the server closed.
    EXPECT_TRUE(held.error().timed_out);
    EXPECT_EQ(failure_text(held.error(), url), "error sending request for url (" + url + ")");

    server.answer_with(ScriptedAnswer::with(Behaviour::Close));
    auto closed = HttpClient().send(get(url));
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().kind, SendFailure::Kind::NoResponse);
    EXPECT_FALSE(closed.error().timed_out);

    // The head and 11 bytes of body arrive, then the server stalls until the 300 ms run out. The
    // result is still ok with status 200 and keeps those bytes, so a caller must look at
    // body_error before trusting the body.
    server.answer_with({200, {{"Content-Type", "application/json"}}, "{\"partial\":", Behaviour::HeadThenHold});
    auto partial = HttpClient().send(get(url, 300ms));
    ASSERT_TRUE(partial.ok()) << partial.error().detail;
    EXPECT_EQ(partial->status, 200);
    EXPECT_TRUE(partial->body_error.has_value());
    EXPECT_TRUE(partial->body_timed_out);
    EXPECT_EQ(partial->body, "{\"partial\":");
}

TEST(HttpExchange, BodiesBeyondTheBoundAreNotReadToTheirEnd) {
    LoopbackServer server;
    server.answer_with({200, {}, std::string(100'000, 'x')});
    Request request = get(server.origin() + "/big");
    request.max_body_bytes = 1000;
    auto response = HttpClient().send(request);
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->body_error, "response body larger than 1000 bytes");
    // Only an upper limit is checked, as how much of the body is kept below the bound is left
    // open.
    EXPECT_LE(response->body.size(), 1000u);
    // The same request against the same scripted answer now succeeds in full, so the bound alone
    // caused the error above.
    request.max_body_bytes = DEFAULT_MAX_BODY_BYTES;
    EXPECT_EQ(HttpClient().send(request)->body.size(), 100'000u);
}

TEST(HttpExchange, OnlyHttpUrlsAreSentTo) {
    // libcurl can read file URLs itself, so the scheme has to be refused before the transfer. No
    // server is needed for that.
    auto response = HttpClient().send(get("file:///etc/passwd"));
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, SendFailure::Kind::InvalidUrl);
}

}  // namespace
}  // namespace pelmor::http
