#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>

#include "core/text.h"
#include "platform/runtime/runtime.h"

namespace pelmor::http {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void global_init_once() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The easy handles of finished exchanges, kept with their open connections for the next ones.
// libcurl keeps a connection in the cache of the handle that used it, and a handle serves one
// exchange at a time, so a handle taken from here is the calling thread's alone until it is given
// back: sequential exchanges with a node share one connection, concurrent ones one each. (libcurl's
// share interface can hold one cache for all handles, but it does not support using it from
// concurrent threads.) Host names and TLS sessions are shared between the handles, under locks.
//
// Process-wide, because clients are built per operation; never destroyed, so an exchange still
// running on another thread at exit never meets a freed pool.
class HandlePool {
public:
    // More idle handles than this are closed when given back: the application has a handful of
    // exchanges in flight at most, and each idle handle holds its connections open.
    static constexpr size_t MAX_IDLE = 8;

    static HandlePool& instance() {
        static HandlePool* s_pool = new HandlePool();
        return *s_pool;
    }

    // An idle handle with its options reset (its connections kept), or a new one; null when
    // libcurl gives none.
    CurlHandle take() {
        CurlHandle handle;
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                // The handle given back last: its connection is the least likely to have been
                // closed by the peer meanwhile.
                handle = std::move(m_idle.back());
                m_idle.pop_back();
            }
        }
        if (handle)
            curl_easy_reset(handle.get());
        else
            handle.reset(curl_easy_init());
        if (handle && m_share != nullptr)
            curl_easy_setopt(handle.get(), CURLOPT_SHARE, m_share);
        return handle;
    }

    void give_back(CurlHandle handle) {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < MAX_IDLE)
            m_idle.push_back(std::move(handle));
    }

private:
    HandlePool() {
        global_init_once();
        m_share = curl_share_init();
        if (m_share == nullptr)
            return;
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, lock_data);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, unlock_data);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<HandlePool*>(user)->lock_of(data).lock();
    }
    static void unlock_data(CURL*, curl_lock_data data, void* user) { static_cast<HandlePool*>(user)->lock_of(data).unlock(); }
    // One lock for each kind of shared data, as libcurl asks.
    std::mutex& lock_of(curl_lock_data data) {
        return m_data_locks[static_cast<size_t>(data) % m_data_locks.size()];
    }

    CURLSH* m_share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_data_locks;
    std::mutex m_mutex;
    std::vector<CurlHandle> m_idle;
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// What the header callback learns. The head counts as arrived at the blank line that ends a
// final (non-1xx) response's headers; interim 100 responses start over.
struct HeadState {
    long status = 0;
    bool complete = false;
    std::string content_type;
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& head = *static_cast<HeadState*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        head = HeadState{};
        const size_t space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4)
            std::from_chars(line.data() + space + 1, line.data() + space + 4, head.status);
    } else if (trim_ascii(line).empty()) {
        if (head.status >= 200)
            head.complete = true;
    } else if (starts_with_ignoring_case(line, "content-type:")) {
        head.content_type = std::string(trim_ascii(line.substr(std::strlen("content-type:"))));
    }
    return size * count;
}

struct BodySink {
    std::string* body = nullptr;
    size_t limit = 0;
    bool too_large = false;
};

// libcurl hands over the body after decoding any Content-Encoding, so the bound counts what a
// compressed body inflates to.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
    auto& sink = *static_cast<BodySink*>(user);
    const size_t length = size * count;
    if (length > sink.limit - sink.body->size()) {
        sink.too_large = true;
        return 0;  // makes curl end the transfer with a write error
    }
    sink.body->append(data, length);
    return length;
}

std::string body_too_large_text(size_t max_body_bytes) { return std::string(BODY_TOO_LARGE_PREFIX) + size_text(max_body_bytes); }

std::string describe(CURLcode code, const char* detail) {
    return (detail != nullptr && *detail != '\0') ? std::string(detail) : std::string(curl_easy_strerror(code));
}

int report_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto& progress = *static_cast<const Progress*>(user);
    if (now > 0)
        progress(static_cast<uint64_t>(now), total > 0 ? std::optional<uint64_t>(static_cast<uint64_t>(total)) : std::nullopt);
    return 0;
}

const char* scheme_list(Schemes schemes) {
    switch (schemes) {
    case Schemes::Https:
        return "https";
    case Schemes::Http:
        return "http";
    case Schemes::HttpOrHttps:
        break;
    }
    return "http,https";
}

bool names_header(const std::vector<Header>& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const Header& header) {
        return header.name.size() == name.size() && starts_with_ignoring_case(header.name, name);
    });
}

// libcurl sends a request again, on a new connection, when a kept connection closes before any
// byte of the answer: it takes that for a server that dropped the idle connection. But the server
// may have read the request and acted on it before it closed (a transaction handed on to the
// network, a swap executed), so a request with a body must go out at most once. The pre-request
// callback runs each time a request is about to be sent; a second time in one exchange aborts
// it, which ends the exchange without an answer (the caller's outcome is then unknown).
int at_most_once(void* user, char*, char*, int, int) {
    int& sent = *static_cast<int*>(user);
    return ++sent > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

}  // namespace

std::string size_text(size_t bytes) {
    constexpr size_t KIBIBYTE = 1024;
    constexpr size_t MEBIBYTE = 1024 * KIBIBYTE;
    if (bytes != 0 && bytes % MEBIBYTE == 0)
        return std::to_string(bytes / MEBIBYTE) + " MiB";
    if (bytes != 0 && bytes % KIBIBYTE == 0)
        return std::to_string(bytes / KIBIBYTE) + " KiB";
    return std::to_string(bytes) + " bytes";
}

Result<Response, SendFailure> exchange(const Transport& transport, const Request& request) {
    auto response = transport.send(request);
    if (response && !response->body_error && response->body.size() > request.max_body_bytes) {
        response->body.resize(request.max_body_bytes);
        response->body_error = body_too_large_text(request.max_body_bytes);
        response->body_too_large = true;
    }
    return response;
}

namespace {

Result<Response, HttpError> answer_or_error(Result<Response, SendFailure> response) {
    if (!response)
        return fail(HttpError{std::string(REQUEST_FAILED_PREFIX) + response.error().detail, response.error().timed_out});
    if (response->body_error)
        return fail(HttpError{std::string(REQUEST_FAILED_PREFIX) + *response->body_error, response->body_timed_out});
    return std::move(response).value();
}

}  // namespace

Result<Response, HttpError> Transport::post_json(const std::string& url, const std::string& body,
                                                 size_t max_body_bytes) const {
    Request request;
    request.method = Method::Post;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.max_body_bytes = max_body_bytes;
    return answer_or_error(exchange(*this, request));
}

Result<Response, HttpError> Transport::get(const std::string& url) const {
    Request request;
    request.url = url;
    return answer_or_error(exchange(*this, request));
}

Result<std::string, DownloadError> Transport::download(const std::string& url, const DownloadOptions& options) const {
    Request request;
    request.url = url;
    if (!options.user_agent.empty())
        request.headers = {{"User-Agent", options.user_agent}};
    request.max_body_bytes = options.max_bytes;
    request.schemes = options.scheme;
    request.max_redirects = 5;
    request.connect_timeout = std::chrono::seconds(30);
    request.stall_timeout = std::chrono::seconds(60);
    request.error_status = ErrorStatus::Fails;
    request.progress = options.progress;
    auto response = exchange(*this, request);
    if (!response)
        return fail(DownloadError{DownloadError::Kind::Failed, std::move(response.error().detail)});
    if (response->body_too_large)
        return fail(DownloadError{DownloadError::Kind::TooLarge, {}});
    if (response->body_error)
        return fail(DownloadError{DownloadError::Kind::Failed, std::move(*response->body_error)});
    return std::move(response->body);
}

bool is_http_url(std::string_view url) {
    return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

HttpClient::HttpClient(ClientOptions options) : m_options(std::move(options)) {}

Result<Response, SendFailure> HttpClient::send(const Request& given) const {
    using Kind = SendFailure::Kind;
    Request request = given;
    if (request.timeout.count() == 0)
        request.timeout = m_options.timeout;
    if (!m_options.user_agent.empty() && !names_header(request.headers, "User-Agent"))
        request.headers.push_back({"User-Agent", m_options.user_agent});
    if (!is_http_url(request.url))
        return fail(SendFailure{Kind::InvalidUrl, "URL scheme is not allowed (only http and https)"});
    HandlePool& pool = HandlePool::instance();
    CurlHandle handle = pool.take();
    if (!handle)
        return fail(SendFailure{Kind::Setup, "could not create an HTTP handle"});
    CURL* curl = handle.get();
    char error_buffer[CURL_ERROR_SIZE] = {0};
    Response response;
    HeadState head;
    BodySink sink{&response.body, request.max_body_bytes};
    int attempts = 0;
    HeaderList headers;
    auto add_header = [&](const std::string& line) {
        // curl_slist_append answers the list's head, or null (leaving the list as it was).
        if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str()); grown != nullptr) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme_list(request.schemes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    if (request.max_redirects > 0) {
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme_list(request.schemes));
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
    }
    if (request.connect_timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.stall_timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
    }
    if (request.error_status == ErrorStatus::Fails)
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    if (request.progress) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, report_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.progress);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    for (const Header& header : request.headers)
        add_header(header.name + ": " + header.value);
    if (request.method == Method::Post) {
        // Without this, curl asks larger bodies for "100 Continue" and waits up to a second for
        // servers that never answer it.
        add_header("Expect:");
        static const std::string s_empty;
        const std::string& body = request.body ? *request.body : s_empty;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, at_most_once);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &attempts);
    }
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    // Every wait of the back end on the network is this one: the task's worker goes to the other
    // tasks meanwhile.
    const CURLcode code = [&] {
        runtime::BlockingScope waiting;
        return curl_easy_perform(curl);
    }();
    // Its connection stays open in it for the next exchange; what it points at here (buffers,
    // headers, callbacks) is reset before it is used again.
    pool.give_back(std::move(handle));
    const bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
    if (code != CURLE_OK && !head.complete) {
        if (attempts > 1)
            return fail(SendFailure{Kind::NoResponse, "the connection closed before any answer, after the request "
                                                      "may have been read; it was not sent again"});
        return fail(SendFailure{Kind::NoResponse, describe(code, error_buffer), timed_out});
    }
    response.status = head.status;
    response.content_type = std::move(head.content_type);
    response.body_too_large = sink.too_large;
    if (sink.too_large)
        response.body_error = body_too_large_text(request.max_body_bytes);
    else if (code != CURLE_OK)
        response.body_error = describe(code, error_buffer);
    response.body_timed_out = response.body_error && timed_out;
    return response;
}

}  // namespace pelmor::http
