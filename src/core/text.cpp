/*
 * Decodes, encodes, trims, counts, folds and cuts text with functions that keep no state.
 * decode_utf8 is the base: trimming, counting and cutting walk through a text by the byte lengths
 * it returns. Its length 0 means that no valid character stands at the front, which counting and
 * cutting take as a character of one byte and trimming takes as the place to stop. ASCII folding
 * works on single bytes and needs no decoding.
 */
#include "core/text.h"

#include <cstdint>

namespace pelmor {
namespace {

// Length of the white-space character at the front of `text`, or 0 when there is none.
size_t leading_space_length(std::string_view text) {
    const Utf8Character d = decode_utf8(text);
    return d.length != 0 && is_white_space(d.code_point) ? d.length : 0;
}

// Length of the white-space character at the end of `text`, or 0 when there is none.
size_t trailing_space_length(std::string_view text) {
    // White space is at most three bytes long in UTF-8; try each possible start.
    for (size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        // The tail must be exactly one white-space character, hence the comparison of lengths. For
        // "a x" the two-byte tail " x" begins with a space of length 1, not 2, so nothing is
        // trimmed. For a text ending in U+3000 (E3 80 80) the shorter tails begin with a
        // continuation byte and fail to decode; the three-byte tail matches.
        std::string_view tail = text.substr(text.size() - length);
        if (leading_space_length(tail) == length)
            return length;
    }
    return 0;
}

}  // namespace

// Takes a decoded code point, not a byte: 0x85 and 0xA0 also occur as continuation bytes within
// other characters, as in C3 A0 (U+00E0).
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

Utf8Character decode_utf8(std::string_view text) {
    // Unsigned on purpose: where char is signed, a byte such as 0xC3 would be negative and fail
    // the range checks below.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    if (text.empty())
        return {};
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t c = 0;
    // C0 and C1 could only begin overlong forms, so they fall through to the invalid branch. That
    // is why the overlong check further down covers lengths 3 and 4 only.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {};
    }
    // Must come before the loop, which reads up to byte length - 1.
    if (text.size() < length)
        return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82, then
        // 0x20AC.
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone cannot rule these out: F4 allows values up to 0x13FFFF, and E0 or F0 may
    // begin a value that fits a shorter form.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return {};
    return {c, length};
}

// The value is not checked, so the caller must pass a scalar value; a surrogate would come out as
// three bytes that decode_utf8 rejects. Example: 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = ascii_lower(c);
    return lower;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folding replaces one byte by one byte, so texts of different sizes can never match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

size_t count_characters(std::string_view text) {
    size_t count = 0;
    while (!text.empty()) {
        const size_t length = decode_utf8(text).length;
        // A step of at least one byte keeps the loop moving over invalid input.
        text.remove_prefix(length == 0 ? 1 : length);
        ++count;
    }
    return count;
}

std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    auto next = values.begin();
    size_t at = 0;
    while (at < pattern.size()) {
        const size_t open = pattern.find('{', at);
        // Without an opening brace, close becomes npos too, so the one test below covers both a
        // missing brace and a missing partner.
        const size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos || next == values.end()) {
            text.append(pattern.substr(at));
            break;
        }
        // Values go in by position; the name between the braces is not read. The search goes on in
        // the pattern behind the closing brace, so braces inside a value are never taken for
        // places.
        text.append(pattern.substr(at, open - at)).append(*next++);
        at = close + 1;
    }
    return text;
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
        // Tested only while bytes remain, so a text of exactly PEER_TEXT_CHARACTERS characters
        // leaves the loop and is returned whole.
        if (characters == PEER_TEXT_CHARACTERS)
            return std::string(text.substr(0, kept)) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
        const size_t length = decode_utf8(text.substr(kept)).length;
        kept += length == 0 ? 1 : length;
    }
    return std::string(text);
}

std::string_view trim_unicode(std::string_view text) {
    // A blank text is used up here, and the second loop then finds nothing to do. The result is a
    // view into the caller's bytes and is valid only as long as they are.
    while (size_t n = leading_space_length(text))
        text.remove_prefix(n);
    while (size_t n = trailing_space_length(text))
        text.remove_suffix(n);
    return text;
}

}  // namespace pelmor
