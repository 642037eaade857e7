/*
 * Serves scripted HTTP/1.1 answers over real sockets. accept_loop gives an accepted connection its
 * own thread, where serve repeats serve_one: read the head, read the body by its Content-Length,
 * record the request, pick the answer and act out its Behaviour. The scripted answer, the
 * responder, the records and the thread list share m_mutex; the stop and keep-alive flags are
 * atomics. Waiting for input is done in short polls instead of blocking calls, which lets the
 * destructor set m_stopping and then join the threads.
 */
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/text.h"

namespace pelmor::testing {
namespace {

// The longest one poll sleeps before its loop looks at m_stopping again, so an idle thread notices
// a stop within about 20 ms.
constexpr int POLL_MS = 20;
constexpr size_t MAX_REQUEST_BYTES = 1 << 20;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// False when the peer is gone. MSG_MORE in `flags` holds a short piece back for what follows.
bool send_all(int socket, std::string_view data, int flags = 0) {
    while (!data.empty()) {
        // send may take just a part, so the loop goes on with the rest. MSG_NOSIGNAL turns a write
        // to a closed peer into an error instead of a SIGPIPE, which would end the test process.
        const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL | flags);
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equals_ignoring_ascii_case(key, name))
            return value;
    return std::nullopt;
}

LoopbackServer::LoopbackServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The order matters: getsockname can tell the port only after bind has replaced the 0 by a
    // real one.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // Started last, so the thread finds the listener ready.
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    // Must come before the join, since accept_loop ends on this flag alone.
    m_stopping = true;
    m_acceptor.join();
    ::close(m_listener);
    // No new connection threads start once the acceptor has ended.
    for (auto& connection : m_connections)
        connection.join();
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void LoopbackServer::answer_with(ScriptedAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
    // serve_one prefers a responder to m_answer, so an old one left here would hide the new
    // answer.
    m_responder = nullptr;
}

void LoopbackServer::answer_by(std::function<ScriptedAnswer(const RecordedRequest&)> responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackServer::keep_connections_open() { m_keep_alive = true; }

size_t LoopbackServer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

void LoopbackServer::accept_loop() {
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, POLL_MS) <= 0)
            continue;
        const int socket = ::accept(m_listener, nullptr, nullptr);
        if (socket < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Finished threads stay in the list until the destructor joins them, which is why its size
        // is the number of connections accepted so far.
        m_connections.emplace_back([this, socket] {
            serve(socket);
            ::close(socket);
        });
    }
}

void LoopbackServer::serve(int socket) {
    std::string received;
    while (serve_one(socket, received)) {
    }
}

bool LoopbackServer::serve_one(int socket, std::string& received) {
    // Reads until `done` says the request is complete; false when the peer left or we stop.
    auto read_until = [&](auto done) {
        char buffer[4096];
        // `done` is asked before anything is received, so a request that already arrived behind
        // the previous one is taken without waiting for the socket.
        while (!done()) {
            // The size is tested before a receive, so the text can pass the limit by one buffer:
            // at most 1,048,576 + 4,096 bytes.
            if (m_stopping || received.size() > MAX_REQUEST_BYTES)
                return false;
            pollfd ready{socket, POLLIN, 0};
            if (::poll(&ready, 1, POLL_MS) <= 0)
                continue;
            const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            received.append(buffer, static_cast<size_t>(count));
        }
        return true;
    };
    if (!read_until([&] { return received.find("\r\n\r\n") != std::string::npos; }))
        return false;
    const size_t head_end = received.find("\r\n\r\n");
    RecordedRequest request;
    size_t content_length = 0;
    {
        std::string_view head(received.data(), head_end);
        const size_t line_end = head.find("\r\n");
        const std::string_view request_line = head.substr(0, line_end);
        const size_t first = request_line.find(' ');
        const size_t last = request_line.rfind(' ');
        request.method = std::string(request_line.substr(0, first));
        // For "GET /quote?x=1 HTTP/1.1" the spaces are at 3 and 14, so the target is the 10
        // characters from index 4.
        request.target = std::string(request_line.substr(first + 1, last - first - 1));
        head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
        while (!head.empty()) {
            const size_t end = head.find("\r\n");
            const std::string_view line = head.substr(0, end);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
                if (equals_ignoring_ascii_case(request.headers.back().first, "Content-Length"))
                    content_length = std::stoul(request.headers.back().second);
            }
            head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        }
    }
    const size_t body_start = head_end + 4;
    if (!read_until([&] { return received.size() >= body_start + content_length; }))
        return false;
    request.body = received.substr(body_start, content_length);
    // What lies beyond this request belongs to the next one and stays for the following call.
    received.erase(0, body_start + content_length);
    ScriptedAnswer answer;
    std::function<ScriptedAnswer(const RecordedRequest&)> responder;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any byte of the answer goes out, so a client that has its answer finds
        // its request in requests().
        m_requests.push_back(request);
        answer = m_answer;
        responder = m_responder;
    }
    // Called on a copy after the lock is released, so a responder may use the server's own members
    // without a deadlock, and a slow one does not hold up other connections.
    if (responder)
        answer = responder(request);
    using Behaviour = ScriptedAnswer::Behaviour;
    if (answer.behaviour == Behaviour::Close)
        return false;
    // The status line and the scripted headers.
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    if (answer.behaviour == Behaviour::Endless) {
        send_all(socket, head + "Connection: close\r\n\r\n");
        // Until the client hangs up (the send fails) or the server stops.
        while (!m_stopping && !answer.body.empty() && send_all(socket, answer.body)) {
        }
        return false;
    }
    const bool kept = answer.behaviour == Behaviour::Answer && m_keep_alive;
    if (answer.behaviour == Behaviour::Answer || answer.behaviour == Behaviour::HeadThenHold) {
        // A held body announces more than it sends.
        const size_t announced = answer.body.size() + (answer.behaviour == Behaviour::HeadThenHold ? 100 : 0);
        // With the one-byte body of ScriptedAnswer::with, HeadThenHold announces 101 bytes, and
        // the client waits for 100 that do not come.
        head += "Content-Length: " + std::to_string(announced) + (kept ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
        // Apart, so a body of many megabytes is not copied once more; the head waits for it.
        if (send_all(socket, head, answer.body.empty() ? 0 : MSG_MORE))
            send_all(socket, answer.body);
    }
    if (kept)
        return true;
    if (answer.behaviour == Behaviour::Answer) {
        ::shutdown(socket, SHUT_WR);
        // Drain until the client closes, so it never sees a reset before reading the answer.
        received.clear();
        // This `done` is never true: the read ends when the client closes, the server stops or the
        // size limit is passed.
        read_until([] { return false; });
        return false;
    }
    // Held: until the client gives up or the server stops.
    received.clear();
    read_until([] { return false; });
    return false;
}

}  // namespace pelmor::testing
