#pragma once
// A small HTTP client over libcurl: one blocking request per call, http and https URLs only,
// an optional per-request time-out, and whole-file downloads (the updater's). Domains and the
// shell reach the network only through this layer.
//
// An HttpClient is immutable after construction and safe to share between threads; each call
// makes its own libcurl handle. Error texts are curl's own descriptions behind a short prefix and
// never include the URL (RPC URLs often carry an API key).

#include <chrono>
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

struct Response {
    long status = 0;
    std::string body;
};

struct ClientOptions {
    // Zero means no time-out (libcurl's default).
    std::chrono::milliseconds timeout{0};
    std::string user_agent;
};

// The transport seam: tests and the RPC client replace it to inject answers and failures.
class Transport {
public:
    virtual ~Transport() = default;
    [[nodiscard]] virtual Result<Response, HttpError> post_json(const std::string& url, const std::string& body) const = 0;
    [[nodiscard]] virtual Result<Response, HttpError> get(const std::string& url) const = 0;
};

class HttpClient final : public Transport {
public:
    explicit HttpClient(ClientOptions options = {});

    // POST with Content-Type application/json. Any HTTP status is a response; only transport
    // failures (refused, time-out, TLS, a URL that is not http or https) are errors.
    [[nodiscard]] Result<Response, HttpError> post_json(const std::string& url, const std::string& body) const override;
    [[nodiscard]] Result<Response, HttpError> get(const std::string& url) const override;

private:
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
