#include "core/text.h"

#include <cstdint>

namespace pelmor {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the white-space character at the front of `text`, or 0 when there is none.
size_t leading_space_length(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    if (text.empty())
        return 0;
    if (byte(0) < 0x80)
        return is_white_space(byte(0)) ? 1 : 0;
    if ((byte(0) & 0xE0) == 0xC0 && text.size() >= 2 && (byte(1) & 0xC0) == 0x80) {
        char32_t c = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        return is_white_space(c) ? 2 : 0;
    }
    if ((byte(0) & 0xF0) == 0xE0 && text.size() >= 3 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
        char32_t c = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        return is_white_space(c) ? 3 : 0;
    }
    return 0;
}

// Length of the white-space character at the end of `text`, or 0 when there is none.
size_t trailing_space_length(std::string_view text) {
    // White space is at most three bytes long in UTF-8; try each possible start.
    for (size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        std::string_view tail = text.substr(text.size() - length);
        if (leading_space_length(tail) == length)
            return length;
    }
    return 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    while (size_t n = leading_space_length(text))
        text.remove_prefix(n);
    while (size_t n = trailing_space_length(text))
        text.remove_suffix(n);
    return text;
}

}  // namespace pelmor
