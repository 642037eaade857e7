#include "platform/http/http_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "core/text.h"

namespace pelmor::http {
namespace {

struct ReasonPhrase {
    long status;
    std::string_view text;
};

constexpr std::array REASON_PHRASES = {
    ReasonPhrase{100, "Continue"},
    ReasonPhrase{101, "Switching Protocols"},
    ReasonPhrase{102, "Processing"},
    ReasonPhrase{200, "OK"},
    ReasonPhrase{201, "Created"},
    ReasonPhrase{202, "Accepted"},
    ReasonPhrase{203, "Non Authoritative Information"},
    ReasonPhrase{204, "No Content"},
    ReasonPhrase{205, "Reset Content"},
    ReasonPhrase{206, "Partial Content"},
    ReasonPhrase{207, "Multi-Status"},
    ReasonPhrase{208, "Already Reported"},
    ReasonPhrase{226, "IM Used"},
    ReasonPhrase{300, "Multiple Choices"},
    ReasonPhrase{301, "Moved Permanently"},
    ReasonPhrase{302, "Found"},
    ReasonPhrase{303, "See Other"},
    ReasonPhrase{304, "Not Modified"},
    ReasonPhrase{305, "Use Proxy"},
    ReasonPhrase{307, "Temporary Redirect"},
    ReasonPhrase{308, "Permanent Redirect"},
    ReasonPhrase{400, "Bad Request"},
    ReasonPhrase{401, "Unauthorized"},
    ReasonPhrase{402, "Payment Required"},
    ReasonPhrase{403, "Forbidden"},
    ReasonPhrase{404, "Not Found"},
    ReasonPhrase{405, "Method Not Allowed"},
    ReasonPhrase{406, "Not Acceptable"},
    ReasonPhrase{407, "Proxy Authentication Required"},
    ReasonPhrase{408, "Request Timeout"},
    ReasonPhrase{409, "Conflict"},
    ReasonPhrase{410, "Gone"},
    ReasonPhrase{411, "Length Required"},
    ReasonPhrase{412, "Precondition Failed"},
    ReasonPhrase{413, "Payload Too Large"},
    ReasonPhrase{414, "URI Too Long"},
    ReasonPhrase{415, "Unsupported Media Type"},
    ReasonPhrase{416, "Range Not Satisfiable"},
    ReasonPhrase{417, "Expectation Failed"},
    ReasonPhrase{418, "I'm a teapot"},
    ReasonPhrase{421, "Misdirected Request"},
    ReasonPhrase{422, "Unprocessable Entity"},
    ReasonPhrase{423, "Locked"},
    ReasonPhrase{424, "Failed Dependency"},
    ReasonPhrase{426, "Upgrade Required"},
    ReasonPhrase{428, "Precondition Required"},
    ReasonPhrase{429, "Too Many Requests"},
    ReasonPhrase{431, "Request Header Fields Too Large"},
    ReasonPhrase{451, "Unavailable For Legal Reasons"},
    ReasonPhrase{500, "Internal Server Error"},
    ReasonPhrase{501, "Not Implemented"},
    ReasonPhrase{502, "Bad Gateway"},
    ReasonPhrase{503, "Service Unavailable"},
    ReasonPhrase{504, "Gateway Timeout"},
    ReasonPhrase{505, "HTTP Version Not Supported"},
    ReasonPhrase{506, "Variant Also Negotiates"},
    ReasonPhrase{507, "Insufficient Storage"},
    ReasonPhrase{508, "Loop Detected"},
    ReasonPhrase{510, "Not Extended"},
    ReasonPhrase{511, "Network Authentication Required"},
};

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The charset parameter of a media type ("text/plain; charset=\"latin1\""), or empty.
std::string charset_of(std::string_view content_type) {
    size_t start = content_type.find(';');
    while (start != std::string_view::npos) {
        const size_t end = content_type.find(';', start + 1);
        std::string_view parameter = content_type.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        const size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && equals_ignoring_ascii_case(trim_blanks(parameter.substr(0, equals)), "charset")) {
            std::string_view value = trim_blanks(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        start = end;
    }
    return {};
}

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// The name comes from the server: only a plain label reaches ICU, which would otherwise also try
// to load a converter file of that name.
Converter open_converter(const std::string& name) {
    const bool plain_label = !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) ||
               c == '-' || c == '_' || c == '.' || c == ':';
    });
    if (!plain_label)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        converter.reset();
    return converter;
}

// Decodes with the converter's substitution callback (U+FFFD for bytes that do not decode).
std::string to_utf8(UConverter* converter, std::string_view bytes) {
    if (bytes.empty())
        return {};
    std::u16string wide(bytes.size() * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        wide.assign(static_cast<size_t>(length) + 1, u'\0');
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        length = ucnv_toUChars(converter, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                               static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status))
        return {};
    std::string out(static_cast<size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, wide.data(), length, 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

}  // namespace

std::string form_urlencode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            out.push_back(c);
        } else if (c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0f]);
        }
    }
    return out;
}

std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty())
            out.push_back('&');
        out += form_urlencode(name) + "=" + form_urlencode(value);
    }
    return out;
}

std::string status_line(long status) {
    auto found = std::find_if(REASON_PHRASES.begin(), REASON_PHRASES.end(),
                              [&](const ReasonPhrase& phrase) { return phrase.status == status; });
    return std::to_string(status) + " " +
           std::string(found != REASON_PHRASES.end() ? found->text : "<unknown status code>");
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
    std::string charset = charset_of(content_type);
    if (body.starts_with("\xEF\xBB\xBF")) {
        charset = "UTF-8";
        body.remove_prefix(3);
    } else if (body.starts_with("\xFF\xFE")) {
        charset = "UTF-16LE";
        body.remove_prefix(2);
    } else if (body.starts_with("\xFE\xFF")) {
        charset = "UTF-16BE";
        body.remove_prefix(2);
    }
    Converter converter = charset.empty() ? nullptr : open_converter(charset);
    if (!converter)
        converter = open_converter("UTF-8");
    return converter ? to_utf8(converter.get(), body) : std::string();
}

std::string response_text(const Response& response) {
    return response.body_error ? std::string() : cut_peer_text(decode_body_text(response.body, response.content_type));
}

namespace {

std::string without_credentials(std::string_view url) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return std::string(url);
    const size_t authority = scheme_end + 3;
    const size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
    const size_t at = url.substr(0, authority_end).rfind('@');
    if (at == std::string_view::npos || at < authority)
        return std::string(url);
    return std::string(url.substr(0, authority)) + std::string(url.substr(at + 1));
}

}  // namespace

std::string display_url(std::string_view url) {
    const std::string bare = without_credentials(url);
    std::string shown;
    size_t start = 0;
    while (start <= bare.size()) {
        const size_t end = std::min(bare.find_first_of("/?&=#", start), bare.size());
        shown += shown_value(std::string_view(bare).substr(start, end - start));
        if (end < bare.size())
            shown.push_back(bare[end]);
        start = end + 1;
    }
    return shown;
}

std::string failure_text(const SendFailure& failure, std::string_view url) {
    switch (failure.kind) {
    case SendFailure::Kind::Setup:
        return failure.detail;
    case SendFailure::Kind::InvalidUrl:
        return "builder error for url (" + display_url(url) + ")";
    case SendFailure::Kind::NoResponse:
        break;
    }
    return "error sending request for url (" + display_url(url) + ")";
}

}  // namespace pelmor::http
