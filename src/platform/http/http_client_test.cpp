#include "platform/http/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "platform/runtime/runtime.h"
#include "testing/loopback_server.h"

namespace pelmor::http {
namespace {

using testing::LoopbackServer;
using testing::ScriptedAnswer;

// `size` zero bytes as one gzip member: about a thousandth of their size.
std::string gzip_of_zeros(size_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1024 * 1024, '\0');
    std::string out;
    char buffer[65536];
    for (size_t left = size; left > 0 || stream.avail_in > 0;) {
        if (stream.avail_in == 0) {
            const size_t take = std::min(left, zeros.size());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            stream.avail_in = static_cast<uInt>(take);
            left -= take;
        }
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = deflate(&stream, Z_FINISH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    deflateEnd(&stream);
    return out;
}

TEST(HttpClient, AcceptsOnlyHttpAndHttps) {
    EXPECT_TRUE(is_http_url("http://127.0.0.1:8899/"));
    EXPECT_TRUE(is_http_url("HTTPS://example.invalid/"));
    EXPECT_FALSE(is_http_url("file:///etc/passwd"));
    EXPECT_FALSE(is_http_url("ftp://127.0.0.1/"));
    EXPECT_FALSE(is_http_url(" http://127.0.0.1/"));
    HttpClient client;
    auto answer = client.post_json("file:///etc/passwd", "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text, "error sending request: URL scheme is not allowed (only http and https)");
}

TEST(HttpClient, RefusedConnectionCarriesCurlsText) {
    // Port 1 on loopback: nothing listens there.
    HttpClient client(ClientOptions{std::chrono::milliseconds(2000), {}});
    auto answer = client.post_json("http://127.0.0.1:1/", "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text.rfind("error sending request: ", 0), 0u);
    EXPECT_EQ(answer.error().text.find("127.0.0.1:1/"), std::string::npos);
    EXPECT_FALSE(answer.error().timed_out);
}

// A task waiting on an exchange gives its worker to the other tasks: with one worker, a task
// queued behind it runs while the server still holds the answer (it answers once that task ran).
TEST(HttpClient, AnExchangeGivesUpItsWorkerWhileItWaits) {
    LoopbackServer server;
    std::promise<void> second_ran;
    const std::shared_future<void> ran = second_ran.get_future().share();
    server.answer_by([ran](const testing::RecordedRequest&) {
        ran.wait_for(std::chrono::seconds(20));
        return ScriptedAnswer::json(200, "{}");
    });
    runtime::Runtime runtime(/*worker_threads=*/1, /*max_blocking_threads=*/1);
    std::promise<bool> exchanged;
    runtime.spawn([&] { exchanged.set_value(HttpClient().post_json(server.origin() + "/", "{}").ok()); });
    runtime.spawn([&] { second_ran.set_value(); });
    EXPECT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(exchanged.get_future().get());
}

// Connections are kept between exchanges, for every client of the process: exchanges one after
// another share one, exchanges at the same time take one each, and later exchanges find them open.
TEST(HttpClient, ExchangesKeepTheirConnectionsOpenForTheNext) {
    LoopbackServer server;
    server.keep_connections_open();
    constexpr size_t AT_ONCE = 4;
    std::mutex mutex;
    std::condition_variable arrived;
    size_t waiting = 0;
    bool together = false;
    // While `together`, each request is held until all AT_ONCE have arrived, so they overlap.
    server.answer_by([&](const testing::RecordedRequest&) {
        std::unique_lock lock(mutex);
        if (together && ++waiting < AT_ONCE)
            arrived.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= AT_ONCE; });
        arrived.notify_all();
        return ScriptedAnswer::json(200, "{}");
    });
    const auto exchange_alone = [&] { return HttpClient().post_json(server.origin() + "/", "{}").ok(); };

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(exchange_alone());
    EXPECT_EQ(server.connections(), 1u);

    {
        std::lock_guard lock(mutex);
        together = true;
    }
    std::vector<std::future<bool>> running;
    for (size_t i = 0; i < AT_ONCE; ++i)
        running.push_back(std::async(std::launch::async, exchange_alone));
    for (auto& exchange : running)
        EXPECT_TRUE(exchange.get());
    {
        std::lock_guard lock(mutex);
        together = false;
    }
    EXPECT_EQ(server.connections(), AT_ONCE);

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(exchange_alone());
    EXPECT_EQ(server.connections(), AT_ONCE);
    EXPECT_EQ(server.requests().size(), 10 + AT_ONCE);
}

// A request with a body goes out once. libcurl sends a request again on a new connection when a
// kept one closes before any answer, taking it for a connection the server had dropped while
// idle; but the server may have read and acted on the body (a transaction handed on, a swap
// executed) before it closed. The exchange fails instead, and a GET is still asked again.
TEST(HttpClient, ARequestWithABodyIsNeverSentTwice) {
    LoopbackServer server;
    server.keep_connections_open();
    server.answer_with(ScriptedAnswer::json(200, "{}"));
    HttpClient client(ClientOptions{std::chrono::seconds(20), {}});
    ASSERT_TRUE(client.post_json(server.origin() + "/first", "{}").ok());

    // The server reads the next request whole, then closes the kept connection without a byte.
    server.answer_with(ScriptedAnswer::with(ScriptedAnswer::Behaviour::Close));
    auto posted = client.post_json(server.origin() + "/execute", R"({"signedTransaction":"AQ=="})");
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(posted.error().text, "error sending request: the connection closed before any answer, after the "
                                   "request may have been read; it was not sent again");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/execute");

    // A GET has no body to act on: on a dropped kept connection it is asked again on a new one.
    server.answer_with(ScriptedAnswer::json(200, "{}"));
    ASSERT_TRUE(client.get(server.origin() + "/warm").ok());
    std::atomic<int> asked{0};
    server.answer_by([&](const testing::RecordedRequest&) {
        return ++asked == 1 ? ScriptedAnswer::with(ScriptedAnswer::Behaviour::Close) : ScriptedAnswer::json(200, "{}");
    });
    EXPECT_TRUE(client.get(server.origin() + "/again").ok());
    EXPECT_EQ(asked.load(), 2);
}

// A peer that never answers: the error says the time-out ran out, whether the head or the body
// was missing, so that callers can stop asking it.
TEST(HttpClient, ExchangesEndedByTheTimeOutSaySo) {
    LoopbackServer server;
    HttpClient client(ClientOptions{std::chrono::milliseconds(300), {}});
    using Behaviour = ScriptedAnswer::Behaviour;
    for (Behaviour behaviour : {Behaviour::Hold, Behaviour::HeadThenHold}) {
        server.answer_with({200, {{"Content-Type", "application/json"}}, "{\"partial\":", behaviour});
        auto answer = client.post_json(server.origin() + "/", "{}");
        ASSERT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().timed_out) << answer.error().text;
    }
}

// An endless body and a gzip bomb both end at the bound, counted after decompression, with a
// clear error and no more than the bound in memory.
TEST(HttpClient, BodiesEndAtTheirBoundAfterDecompression) {
    LoopbackServer server;
    const std::string bomb = gzip_of_zeros(size_t{256} << 20);  // 256 MiB of zeros in about 250 KB
    ASSERT_LT(bomb.size(), size_t{1} << 20);
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        size_t bound;
        std::string error;
    };
    const Case cases[] = {
        {"endless body", ScriptedAnswer{200, {}, std::string(65536, '['), ScriptedAnswer::Behaviour::Endless},
         1024 * 1024, "response body larger than 1 MiB"},
        {"endless body, default bound", ScriptedAnswer{200, {}, std::string(65536, ' '), ScriptedAnswer::Behaviour::Endless},
         DEFAULT_MAX_BODY_BYTES, "response body larger than 64 MiB"},
        {"gzip bomb", ScriptedAnswer{200, {{"Content-Encoding", "gzip"}}, bomb}, DEFAULT_MAX_BODY_BYTES,
         "response body larger than 64 MiB"},
        {"odd bound", ScriptedAnswer{200, {}, std::string(1000, 'x')}, 999, "response body larger than 999 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer_with(c.answer);
        Request request;
        request.url = server.origin() + "/";
        request.timeout = std::chrono::seconds(60);
        request.max_body_bytes = c.bound;
        auto response = HttpClient().send(request);
        ASSERT_TRUE(response.ok()) << response.error().detail;
        EXPECT_EQ(response->body_error, c.error);
        EXPECT_LE(response->body.size(), c.bound);
    }
    // The JSON-RPC shorthand carries the bound of its options, 64 MiB unless told otherwise.
    server.answer_with(ScriptedAnswer{200, {{"Content-Encoding", "gzip"}}, bomb});
    auto answer = HttpClient(ClientOptions{std::chrono::seconds(60), {}}).post_json(server.origin() + "/", "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text, "error sending request: response body larger than 64 MiB");
}

}  // namespace
}  // namespace pelmor::http
