#include "platform/http/http_text.h"

#include <gtest/gtest.h>

namespace pelmor::http {
namespace {

TEST(HttpText, FormEncodingFollowsTheUrlStandard) {
    // application/x-www-form-urlencoded serializer of the WHATWG URL Standard.
    const std::pair<std::string, std::string> cases[] = {
        {"AZaz09*-._", "AZaz09*-._"},
        {"a b&c=d", "a+b%26c%3Dd"},
        {"~!'()+/?#%", "%7E%21%27%28%29%2B%2F%3F%23%25"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "%C3%A9%F0%9F%98%80"},
        {std::string("\0\n", 2), "%00%0A"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(form_urlencode(text), encoded);
    }
    EXPECT_EQ(form_query({{"wallet", "a b"}, {"amount", "0"}, {"e", ""}}), "wallet=a+b&amount=0&e=");
}

TEST(HttpText, StatusLinesCarryTheStandardReasonPhrase) {
    EXPECT_EQ(status_line(404), "404 Not Found");
    EXPECT_EQ(status_line(429), "429 Too Many Requests");
    EXPECT_EQ(status_line(500), "500 Internal Server Error");
    EXPECT_EQ(status_line(599), "599 <unknown status code>");
    EXPECT_EQ(status_line(299), "299 <unknown status code>");
}

TEST(HttpText, BodiesAreDecodedByTheirDeclaredCharset) {
    struct Case {
        std::string body;
        std::string content_type;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "", "plain"},
        {"caf\xC3\xA9", "application/json", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain;charset=\"latin1\"; format=flowed", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain; CHARSET=windows-1252", "caf\xC3\xA9"},
        // Bytes that do not decode become U+FFFD; an unknown or odd charset name means UTF-8.
        {"a\xFF" "b", "text/plain", "a\xEF\xBF\xBD" "b"},
        {"a\xFF" "b", "text/plain; charset=no-such-charset", "a\xEF\xBF\xBD" "b"},
        {"a\xFF" "b", "text/plain; charset=../../../etc/passwd", "a\xEF\xBF\xBD" "b"},
        {"caf\xC3", "text/plain; charset=utf-8", "caf\xEF\xBF\xBD"},
        // A byte-order mark decides and is dropped.
        {"\xEF\xBB\xBFok", "text/plain; charset=ISO-8859-1", "ok"},
        {std::string("\xFF\xFEo\0k\0", 6), "", "ok"},
        {"", "text/plain; charset=utf-16", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content_type + " " + c.body);
        EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text);
    }
}

TEST(HttpText, FailureTextsNameTheUrlWithoutCredentials) {
    const std::pair<std::string, std::string> urls[] = {
        {"http://127.0.0.1:9/ultra/v1/order?wallet=a", "http://127.0.0.1:9/ultra/v1/order?wallet=a"},
        {"https://user:secret@host.invalid/swap?x=a@b", "https://host.invalid/swap?x=a@b"},
        {"https://token@host.invalid", "https://host.invalid"},
        // Each piece longer than a public key, and a text that is no URL at all, by its length.
        {"http://127.0.0.1:9/ultra/v1/order?taker=" + std::string(88, '5') + "&amount=1",
         "http://127.0.0.1:9/ultra/v1/order?taker=(88 characters)&amount=1"},
        {"http://h/" + std::string(45, 'p') + "/x#" + std::string(50, 'f'), "http://h/(45 characters)/x#(50 characters)"},
        {std::string(56, 'k'), "(56 characters)"},
    };
    for (const auto& [url, shown] : urls) {
        SCOPED_TRACE(url);
        EXPECT_EQ(display_url(url), shown);
        EXPECT_EQ(failure_text(SendFailure{SendFailure::Kind::NoResponse, "Timeout was reached"}, url),
                  "error sending request for url (" + shown + ")");
    }
    EXPECT_EQ(failure_text(SendFailure{SendFailure::Kind::InvalidUrl, "scheme"}, "ftp://h/x"),
              "builder error for url (ftp://h/x)");
}

}  // namespace
}  // namespace pelmor::http
