#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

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

size_t collect_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

HttpError transport_error(CURLcode code, const char* detail) {
    std::string text = "error sending request: ";
    text += (detail != nullptr && *detail != '\0') ? detail : curl_easy_strerror(code);
    return HttpError{std::move(text)};
}

Result<Response, HttpError> perform(const ClientOptions& options, const std::string& url, const std::string* post_body) {
    if (!is_http_url(url))
        return fail(HttpError{"error sending request: URL scheme is not allowed (only http and https)"});
    global_init_once();
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return fail(HttpError{"error sending request: could not create an HTTP handle"});
    CURL* curl = handle.get();
    char error_buffer[CURL_ERROR_SIZE] = {0};
    Response response;
    HeaderList headers;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (options.timeout.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    if (!options.user_agent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    if (post_body != nullptr) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        return fail(transport_error(code, error_buffer));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

struct DownloadState {
    std::string body;
    const DownloadOptions* options = nullptr;
    bool too_large = false;
};

size_t collect_download(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<DownloadState*>(user);
    const size_t bytes = size * count;
    if (state->body.size() + bytes > state->options->max_bytes) {
        state->too_large = true;
        return 0;  // libcurl ends the transfer
    }
    state->body.append(data, bytes);
    return bytes;
}

int report_download(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* state = static_cast<DownloadState*>(user);
    const auto& progress = state->options->progress;
    if (progress && now > 0)
        progress(static_cast<uint64_t>(now),
                 total > 0 ? std::optional<uint64_t>(static_cast<uint64_t>(total)) : std::nullopt);
    return 0;
}

}  // namespace

Result<std::string, DownloadError> download(const std::string& url, const DownloadOptions& options) {
    global_init_once();
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return fail(DownloadError{DownloadError::Kind::Failed, "could not create an HTTP handle"});
    CURL* curl = handle.get();
    const char* scheme = options.scheme == DownloadScheme::Http ? "http" : "https";
    DownloadState state;
    state.options = &options;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    if (!options.user_agent.empty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_download);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, report_download);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    const CURLcode code = curl_easy_perform(curl);
    if (state.too_large)
        return fail(DownloadError{DownloadError::Kind::TooLarge, {}});
    if (code != CURLE_OK)
        return fail(DownloadError{DownloadError::Kind::Failed, *error_buffer ? error_buffer : curl_easy_strerror(code)});
    return std::move(state.body);
}

bool is_http_url(std::string_view url) {
    auto starts_with = [&](std::string_view prefix) {
        return url.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return starts_with("http://") || starts_with("https://");
}

HttpClient::HttpClient(ClientOptions options) : m_options(std::move(options)) {}

Result<Response, HttpError> HttpClient::post_json(const std::string& url, const std::string& body) const {
    return perform(m_options, url, &body);
}

Result<Response, HttpError> HttpClient::get(const std::string& url) const { return perform(m_options, url, nullptr); }

}  // namespace pelmor::http
