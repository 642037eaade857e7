#pragma once
// Test helper: a scripted HTTP/1.1 server on 127.0.0.1 (a port the system picks) that stands in
// for the swap aggregator, an RPC node or any other server. It records every request as it arrived (request target, headers in
// order, body) and answers each with the current scripted answer, or holds the connection open,
// or closes it, so that clients meet time-outs and cut-off bodies without leaving the machine.
//
// One thread accepts, one thread serves each connection (one request, or one after another while
// connections are kept open); the destructor stops and joins them all.
// Its members are safe from any thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pelmor::testing {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive).
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
    enum class Behaviour {
        Answer,        // status line, headers, Content-Length, body
        Hold,          // read the request, then never answer
        HeadThenHold,  // the head and part of the body, then nothing more
        Close,         // read the request, then close without a byte
        Endless,       // status line and headers without a length, then `body` over and over for ever
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Behaviour behaviour = Behaviour::Answer;

    [[nodiscard]] static ScriptedAnswer json(int status, std::string body) {
        return {status, {{"Content-Type", "application/json"}}, std::move(body)};
    }
    [[nodiscard]] static ScriptedAnswer with(Behaviour behaviour) { return {200, {}, "{", behaviour}; }
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string origin() const;
    // The answer for every request from now on (until the next call).
    void answer_with(ScriptedAnswer answer);
    // From now on each request is answered with what `responder` makes of it (on the request's
    // own serving thread, so it must be safe to call from several at once).
    void answer_by(std::function<ScriptedAnswer(const RecordedRequest&)> responder);
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // From now on an answered connection stays open for the client's next request, as a server
    // that keeps connections alive does (by default each answer closes its connection).
    void keep_connections_open();
    // The TCP connections accepted so far.
    [[nodiscard]] size_t connections() const;

private:
    void accept_loop();
    void serve(int socket);
    // Reads and answers one request of the connection (`received` holds what arrived beyond the
    // last one); true when the connection stays open for the next.
    bool serve_one(int socket, std::string& received);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_keep_alive{false};
    mutable std::mutex m_mutex;
    ScriptedAnswer m_answer = ScriptedAnswer::json(500, R"({"error":"no scripted answer"})");
    std::function<ScriptedAnswer(const RecordedRequest&)> m_responder;
    std::vector<RecordedRequest> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace pelmor::testing
