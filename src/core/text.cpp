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

// Length of the UTF-8 sequence at the front of `text` when it is a valid one, else 0.
size_t sequence_length(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

}  // namespace

size_t count_characters(std::string_view text) {
    size_t count = 0;
    while (!text.empty()) {
        const size_t length = sequence_length(text);
        text.remove_prefix(length == 0 ? 1 : length);
        ++count;
    }
    return count;
}

std::string shown_value(std::string_view value, Quote quote) {
    const size_t characters = count_characters(value);
    if (characters > LONGEST_SHOWN_VALUE)
        return "(" + std::to_string(characters) + " characters)";
    std::string_view mark;
    switch (quote) {
    case Quote::None: break;
    case Quote::Double: mark = "\""; break;
    case Quote::Backtick: mark = "`"; break;
    case Quote::Single: mark = "'"; break;
    }
    std::string shown;
    shown.reserve(value.size() + 2 * mark.size());
    shown.append(mark).append(value).append(mark);
    return shown;
}

std::string cut_peer_text(std::string_view text) {
    // Walks no further than the cut, so a text of many megabytes costs no more than a short one.
    size_t kept = 0;
    for (size_t characters = 0; kept < text.size(); ++characters) {
        if (characters == PEER_TEXT_CHARACTERS)
            return std::string(text.substr(0, kept)) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
        const size_t length = sequence_length(text.substr(kept));
        kept += length == 0 ? 1 : length;
    }
    return std::string(text);
}

std::string_view trim_unicode(std::string_view text) {
    while (size_t n = leading_space_length(text))
        text.remove_prefix(n);
    while (size_t n = trailing_space_length(text))
        text.remove_suffix(n);
    return text;
}

}  // namespace pelmor
