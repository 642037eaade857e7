#pragma once
// Small text helpers shared by every domain.

#include <string>
#include <string_view>

namespace pelmor {

// Removes leading and trailing characters of the Unicode White_Space set (U+0009-000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000) from UTF-8 text.
// Bytes that are not valid UTF-8 are never trimmed.
[[nodiscard]] std::string_view trim_unicode(std::string_view text);

// True when the text holds nothing but White_Space characters (or nothing at all).
[[nodiscard]] inline bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

}  // namespace pelmor
