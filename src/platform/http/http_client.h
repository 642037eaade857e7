#pragma once
// A small HTTP client over libcurl: one blocking request per call, http and https URLs only.
// Domains and the shell reach the network only through this layer.
//
// `Transport::send` is the one exchange: method, headers, body, a time-out for the whole exchange
// and a bound on the body. It tells a failure before the response head (nothing usable came back)
// from a response whose body did not arrive whole, because callers report the two differently.
// `HttpClient` is the transport over libcurl; tests and fuzz targets script their own. Over
// `send`, for every transport: `post_json` and `get`, the JSON-RPC client's shorthand (any
// failure is an error whose text is curl's description behind a short prefix and never includes
// the URL, as RPC URLs often carry an API key), and `download`, a whole file for the updater
// (redirects, progress).
//
// A transport is immutable after construction and safe to share between threads. HttpClient keeps
// connections open between calls, in one pool for every HttpClient of the process: calls one
// after another to a server share one connection, calls at the same time take one each.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/result.h"

namespace pelmor::http {

// Every answer's body is bounded, counted after decompression: an endless or highly compressed
// body would otherwise grow until memory runs out. Real answers fit far inside the default (a
// wallet with 50,000 token accounts answers about 21 MB); a request sets its own bound, smaller
// for short answers, larger for the updater's package.
inline constexpr size_t DEFAULT_MAX_BODY_BYTES = 64 * 1024 * 1024;

enum class Method { Get, Post };

// The schemes a request may use.
enum class Schemes { HttpOrHttps, Https, Http };

// Whether an HTTP error status (400 and above) is an answer like any other, or ends the exchange
// as a failure whose text is libcurl's ("The requested URL returned error: 404").
enum class ErrorStatus { IsAResponse, Fails };

using Progress = std::function<void(uint64_t downloaded, std::optional<uint64_t> total)>;

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    Method method = Method::Get;
    std::string url;
    // Sent after libcurl's own (Host, Accept "*/*"); a name given here replaces curl's header.
    std::vector<Header> headers;
    // The POST body, sent as given; a POST without one sends an empty body.
    std::optional<std::string> body;
    // Bounds the whole exchange (connect, send, head and body); zero means no time-out.
    std::chrono::milliseconds timeout{0};
    // A longer body (after decompression) ends the exchange with `body_error`
    // ("response body larger than 64 MiB").
    size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;

    // What a whole-file fetch needs beyond a plain exchange (`download` sets them).
    // The schemes the URL and every redirect may use.
    Schemes schemes = Schemes::HttpOrHttps;
    // Redirects followed at most; zero follows none (a redirect is then the response).
    long max_redirects = 0;
    // Bounds the connection alone; zero means libcurl's default.
    std::chrono::milliseconds connect_timeout{0};
    // Given up when less than one byte a second arrived for this long; zero means never.
    std::chrono::seconds stall_timeout{0};
    ErrorStatus error_status = ErrorStatus::IsAResponse;
    // Called while the body arrives (on the calling thread): the bytes so far and the total when
    // the server announced one. Not called before the first byte.
    Progress progress;
};

struct Response {
    Response() = default;
    Response(long status_code, std::string body_text) : status(status_code), body(std::move(body_text)) {}

    long status = 0;
    // The body as it arrived (decompressed when the server compressed it).
    std::string body;
    // The value of the final response's Content-Type header, empty when it had none.
    std::string content_type;
    // Set when the head arrived but the body did not arrive whole (cut off, timed out, beyond
    // `max_body_bytes`): the reason, without the URL. `body` then holds what did arrive.
    std::optional<std::string> body_error;
    bool body_timed_out = false;  // the time-out cut the body
    bool body_too_large = false;  // the bound cut the body
};

// An exchange that produced no response head.
struct SendFailure {
    enum class Kind {
        Setup,       // the client could not be set up (libcurl refused a handle)
        InvalidUrl,  // not an http or https URL; nothing was sent
        NoResponse,  // connection, TLS, sending, time-out or a closed connection before the head
    };
    Kind kind = Kind::NoResponse;
    // curl's description of the failure, without the URL.
    std::string detail;
    bool timed_out = false;  // NoResponse because the time-out ran out
};

struct ClientOptions {
    // Zero means no time-out (libcurl's default).
    std::chrono::milliseconds timeout{0};
    std::string user_agent;
    // No bound on bodies here: each request carries its caller's (the updater's is far above the
    // default), and a client-wide one capped them all.
};

// "64 MiB" for whole mebibytes, "64 KiB" for whole kibibytes, else "N bytes": how the texts name
// a bound on a body.
[[nodiscard]] std::string size_text(size_t bytes);

struct DownloadOptions {
    // For the URL and every redirect.
    Schemes scheme = Schemes::Https;
    // The body is refused (DownloadError::Kind::TooLarge) once it would grow beyond this.
    uint64_t max_bytes = 0;
    std::string user_agent;
    Progress progress;
};

struct DownloadError {
    enum class Kind { TooLarge, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // for Failed: libcurl's description (an HTTP error status included)
};

// The beginning of the text of an exchange that brought no whole answer back (refused, timed out,
// cut off), and of the reason of a body beyond its bound. The page reads both to tell a node that
// could not be reached from one whose answer was too large (app/error_prefixes.h).
inline constexpr std::string_view REQUEST_FAILED_PREFIX = "error sending request: ";
inline constexpr std::string_view BODY_TOO_LARGE_PREFIX = "response body larger than ";

// The seam of every exchange: the RPC client, the aggregator clients and the updater send
// through one, and tests replace it to inject answers and failures.
class Transport {
public:
    virtual ~Transport() = default;

    // One exchange. Any HTTP status is a response unless the request says otherwise. A transport
    // need not stop reading at `max_body_bytes`: the shorthands below and `exchange` hold the
    // bound whatever the transport does.
    [[nodiscard]] virtual Result<Response, SendFailure> send(const Request& request) const = 0;

    // POST with Content-Type application/json. Any HTTP status is a response; transport failures
    // (refused, time-out, TLS, a URL that is not http or https, a body cut off or beyond the
    // bound) are errors: "error sending request: " + the reason ("response body larger than
    // 1 MiB"). A caller that knows how much its answer can hold passes a smaller bound.
    [[nodiscard]] Result<Response, HttpError> post_json(const std::string& url, const std::string& body,
                                                        size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES) const;
    [[nodiscard]] Result<Response, HttpError> get(const std::string& url) const;

    // Fetches a whole file with GET: at most 5 redirects, 30 s to connect, given up when less
    // than one byte a second arrives for 60 s, an HTTP error status is a failure. Blocks the
    // calling thread.
    [[nodiscard]] Result<std::string, DownloadError> download(const std::string& url,
                                                              const DownloadOptions& options) const;
};

// `transport.send(request)` with the request's bound held: a body beyond `max_body_bytes` that
// the transport handed over whole counts as cut at the bound ("response body larger than …").
[[nodiscard]] Result<Response, SendFailure> exchange(const Transport& transport, const Request& request);

class HttpClient final : public Transport {
public:
    explicit HttpClient(ClientOptions options = {});

    // The request as given, with the options filling in what it leaves open: their time-out when
    // it has none, their User-Agent when it names none. The request's bound is the transfer's.
    [[nodiscard]] Result<Response, SendFailure> send(const Request& request) const override;

private:
    ClientOptions m_options;
};

// Whether the URL names the http or https scheme (case-insensitive, as URLs are).
[[nodiscard]] bool is_http_url(std::string_view url);

}  // namespace pelmor::http
