#pragma once
// The texts of HTTP exchanges that callers show or send: form-encoded query strings, status lines
// with their reason phrases, response bodies decoded by their declared character set, and the
// client's failure texts for a request URL. Pure functions; safe from any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"

namespace pelmor::http {

// The text of a body that came back but does not hold what the caller expected (or did not come
// back whole).
inline constexpr std::string_view DECODE_FAILURE_TEXT = "error decoding response body";

// application/x-www-form-urlencoded as the WHATWG URL Standard serializes it: ASCII letters and
// digits and "*-._" stay, a blank becomes "+", every other byte "%XX" (upper-case hex).
[[nodiscard]] std::string form_urlencode(std::string_view text);

// "name=value&name=value" with each name and value form-encoded, pairs in the given order.
[[nodiscard]] std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs);

// "404 Not Found"; a status without a standard reason phrase gets "<unknown status code>".
[[nodiscard]] std::string status_line(long status);

// The body as UTF-8 text, decoded by the charset parameter of `content_type` (UTF-8 when none
// is named or the name is not known); a byte-order mark decides over the parameter and is
// dropped. Bytes that do not decode become U+FFFD.
[[nodiscard]] std::string decode_body_text(std::string_view body, std::string_view content_type);

// The response's body as an error text quotes it: decoded as above and cut to its first
// characters (cut_peer_text, core/text.h), or empty when it did not arrive whole.
[[nodiscard]] std::string response_text(const Response& response);

// The URL as the client's texts show it: any user name and password before the host left out,
// and each piece between the delimiters "/", "?", "&", "=" and "#" shown by the rule of every
// error text (core/text.h), so that a key or phrase in a path or query, or a text that is no
// URL at all, becomes "(N characters)" while the usual host, path and query stay readable.
[[nodiscard]] std::string display_url(std::string_view url);

// The client's text for an exchange that produced no response: "error sending request for url
// (URL)" when nothing came back, "builder error for url (URL)" for a URL it does not send to, and
// the failure's own detail when the client could not be set up.
[[nodiscard]] std::string failure_text(const SendFailure& failure, std::string_view url);

}  // namespace pelmor::http
