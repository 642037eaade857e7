#pragma once
// Small text helpers shared by every domain: the one UTF-8 decoder and White_Space set, ASCII
// case folding, and how error texts show values. Pure functions; safe from any thread.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pelmor {

// How an error text shows a value that came from outside: an argument, a record member, a name
// or a stored text. One rule for every text, so that no call site has to judge whether a value
// might be a seed phrase, a secret key or a database key typed into the wrong field: a value of
// at most LONGEST_SHOWN_VALUE characters (the longest base58 public key) is shown between its
// quotes as it is; a longer one is shown as "(N characters)" in place of the value and its
// quotes. Characters are Unicode code points (a byte outside any UTF-8 sequence counts as one),
// which is what the user sees as characters in the field.
inline constexpr size_t LONGEST_SHOWN_VALUE = 44;

enum class Quote {
    None,      // value
    Double,    // "value"
    Backtick,  // `value`
    Single,    // 'value'
};

[[nodiscard]] std::string shown_value(std::string_view value, Quote quote = Quote::None);

// `pattern` with each of its places ("{key}", "{count}") filled by the next of `values`, in
// order; a place left without a value stays as it is. For texts whose beginning the page reads
// with the same places: "{count} of {count} wallets could not be synchronized: ".
[[nodiscard]] std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values);

// The number of characters of UTF-8 text, counted as shown_value counts them.
[[nodiscard]] size_t count_characters(std::string_view text);

// How an error text, a warning line or a status quotes a text that a peer sent (an RPC node's
// error message or program logs, an aggregator's or quote server's error body): a peer may send
// megabytes, and every copy of the text (the answer, standard error, the page) would carry them
// all. A text of at most PEER_TEXT_CHARACTERS characters (counted as count_characters counts
// them) is kept as it is; a longer one is cut after that many characters, never inside a UTF-8
// sequence, and followed by "… (N bytes)", N being the whole text's size in bytes.
inline constexpr size_t PEER_TEXT_CHARACTERS = 512;

[[nodiscard]] std::string cut_peer_text(std::string_view text);

// One UTF-8 character at the front of `text`: its code point and length in bytes, or length 0
// when the bytes there are no valid sequence (an empty text, a lone continuation byte, a cut
// sequence, overlong forms, surrogates, values past U+10FFFF). Every reader of characters
// decodes through it, so they agree on what a character is.
struct Utf8Character {
    char32_t code_point = 0;
    size_t length = 0;
};
[[nodiscard]] Utf8Character decode_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space set (U+0009-000D, U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028,
// U+2029, U+202F, U+205F, U+3000); not U+200B or U+FEFF.
[[nodiscard]] bool is_white_space(char32_t code_point);

// ASCII letters folded to lower case; every other byte (UTF-8 sequences too) unchanged. The
// process's locale plays no part.
[[nodiscard]] char ascii_lower(char c);
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Removes leading and trailing White_Space characters (is_white_space) from UTF-8 text. Bytes
// that are not valid UTF-8 (decode_utf8) are never trimmed.
[[nodiscard]] std::string_view trim_unicode(std::string_view text);

// True when the text holds nothing but White_Space characters (or nothing at all).
[[nodiscard]] inline bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

}  // namespace pelmor
