#pragma once
// A small HTTP client over libcurl: one blocking request per call, http and https URLs only.
// Domains and the shell reach the network only through this layer.
//
// `send` is the general exchange: method, headers, body, a time-out for the whole exchange and a
// bound on the body. It tells a failure before the response head (nothing usable came back) from
// a response whose body did not arrive whole, because callers report the two differently.
// `post_json` and `get` are the JSON-RPC client's shorthand over it: any failure is an error whose
// text is curl's description behind a short prefix and never includes the URL (RPC URLs often
// carry an API key). `download` fetches a whole file for the updater (redirects, progress).
//
// An HttpClient is immutable after construction and safe to share between threads; each call
// makes its own libcurl handle.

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
// wallet with 50,000 token accounts answers about 21 MB); a request may set a smaller bound.
inline constexpr size_t DEFAULT_MAX_BODY_BYTES = 64 * 1024 * 1024;

enum class Method { Get, Post };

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
    // As Request::max_body_bytes.
    size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
};

// "64 MiB" for whole mebibytes, "64 KiB" for whole kibibytes, else "N bytes": how the texts name
// a bound on a body.
[[nodiscard]] std::string size_text(size_t bytes);

// The transport seam: tests and the RPC client replace it to inject answers and failures.
class Transport {
public:
    virtual ~Transport() = default;
    [[nodiscard]] virtual Result<Response, HttpError> post_json(const std::string& url, const std::string& body) const = 0;
    [[nodiscard]] virtual Result<Response, HttpError> get(const std::string& url) const = 0;
    // post_json with a smaller bound on the answer's body than the transport's own, for a caller
    // that knows how much its answer can hold. A longer body fails as one beyond the transport's
    // bound does ("error sending request: response body larger than 1 MiB"). By default the
    // bound is checked once the body is in; HttpClient stops reading at it.
    [[nodiscard]] virtual Result<Response, HttpError> post_json_within(const std::string& url, const std::string& body,
                                                                       size_t max_body_bytes) const;
};

class HttpClient final : public Transport {
public:
    explicit HttpClient(ClientOptions options = {});

    // One exchange. Any HTTP status is a response. The client's options do not apply: the
    // request carries its own time-out and headers.
    [[nodiscard]] static Result<Response, SendFailure> send(const Request& request);

    // POST with Content-Type application/json. Any HTTP status is a response; transport failures
    // (refused, time-out, TLS, a URL that is not http or https, a body cut off or beyond the
    // options' bound) are errors.
    [[nodiscard]] Result<Response, HttpError> post_json(const std::string& url, const std::string& body) const override;
    [[nodiscard]] Result<Response, HttpError> get(const std::string& url) const override;
    [[nodiscard]] Result<Response, HttpError> post_json_within(const std::string& url, const std::string& body,
                                                               size_t max_body_bytes) const override;

private:
    [[nodiscard]] Result<Response, HttpError> send_with_options(Request request, size_t max_body_bytes) const;

    ClientOptions m_options;
};

// Which scheme a download may use, for the URL and every redirect.
enum class DownloadScheme { Https, Http };

struct DownloadOptions {
    DownloadScheme scheme = DownloadScheme::Https;
    // The body is refused (DownloadError::Kind::TooLarge) once it would grow beyond this.
    uint64_t max_bytes = 0;
    std::string user_agent;
    // Called while the body arrives (on the calling thread): the bytes so far and the total when
    // the server announced one. Not called before the first byte.
    std::function<void(uint64_t downloaded, std::optional<uint64_t> total)> progress;
};

struct DownloadError {
    enum class Kind { TooLarge, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // for Failed: libcurl's description (an HTTP error status included)
};

// Fetches a whole file with GET: at most 5 redirects, 30 s to connect, given up when less than one
// byte a second arrives for 60 s, an HTTP error status is a failure. Blocks the calling thread.
[[nodiscard]] Result<std::string, DownloadError> download(const std::string& url, const DownloadOptions& options);

// Whether the URL names the http or https scheme (case-insensitive, as URLs are).
[[nodiscard]] bool is_http_url(std::string_view url);

}  // namespace pelmor::http
