/*
 * Checks the text helpers against tables of inputs and expected results, one table per test, with
 * a trace that tells which row failed. The rows sit mostly at the edges: the last accepted and
 * first rejected length, bytes next to a letter range, and each kind of invalid UTF-8. Invalid
 * sequences appear in the trimming, counting and cutting tests as well as in the decoder's own,
 * because those functions depend on how it reports them.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

TEST(TrimUnicode, RemovesTheWhiteSpaceSetOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The last two rows are three-byte overlong forms: E0 80 A0 would decode to 0x20 and E0 82 A0
    // to 0xA0, both white space, if values below 0x800 were accepted at that length.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n\v\fabc \t", "abc"},
        {"\u00A0x\u3000", "x"},                // no-break space, ideographic space
        {"\u2000\u200A\u2028\u2029x\u202F\u205F", "x"},
        {"\u0085x\u1680", "x"},
        {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},    // zero-width space and BOM are not White_Space
        {"a b", "a b"},                         // inner blanks stay
        {"\xC2x", "\xC2x"},                     // broken UTF-8 is left alone
        {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // overlong forms of a space are not spaces
        {"\xE0\x80\xA0x\xE0\x82\xA0", "\xE0\x80\xA0x\xE0\x82\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(std::string(trim_unicode(c.input)), c.expected);
    }
}

// The one decoder every reader of characters uses (trim, counting, cutting, lower-casing, the
// word split of seed phrases): valid sequences of each length, and every invalid form as length 0.
TEST(DecodeUtf8, AcceptsScalarValuesOnlyAndEncodesThemBack) {
    struct Case {
        // Used for the trace, since the bytes of many rows are not printable.
        const char* name;
        std::string bytes;
        char32_t code_point;
        size_t length;
    };
    // Rows with length 0 carry a code point of 0 that is never compared. The surrogate row works
    // out to 0xD800, the first surrogate, and F4 90 80 80 to 0x110000, one past the last code
    // point.
    const Case cases[] = {
        {"ASCII", "a", U'a', 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"the last scalar value", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"lone continuation byte", "\x80", 0, 0},
        {"overlong space, two bytes", "\xC0\xA0", 0, 0},
        {"overlong, three bytes", "\xE0\x80\xA0", 0, 0},
        {"overlong, four bytes", "\xF0\x80\x80\xA0", 0, 0},
        {"surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"cut short", "\xE2\x82", 0, 0},
        {"no continuation", "\xC3(", 0, 0},
        {"lead byte FF", "\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The added text shows that the decoder stops at the end of the sequence. It also means
        // that the "cut short" row fails because 't' is no continuation byte, not because the text
        // ends; the end of the text is covered by count_characters("\xC3") further down.
        const Utf8Character decoded = decode_utf8(c.bytes + "tail");
        EXPECT_EQ(decoded.length, c.length);
        // An invalid sequence has no character to encode back.
        if (c.length == 0)
            continue;
        EXPECT_EQ(decoded.code_point, c.code_point);
        std::string encoded;
        append_utf8(encoded, decoded.code_point);
        EXPECT_EQ(encoded, c.bytes);
    }
    // Stands outside the table because every row there gets "tail" appended and is never empty.
    EXPECT_EQ(decode_utf8("").length, 0u);
    for (char32_t space : {U'\t', U' ', char32_t{0x85}, char32_t{0xA0}, char32_t{0x1680}, char32_t{0x200A},
                           char32_t{0x2028}, char32_t{0x3000}})
        EXPECT_TRUE(is_white_space(space)) << static_cast<uint32_t>(space);
    // 0x200B is one past the end of the range 0x2000 to 0x200A.
    for (char32_t other : {U'a', char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}})
        EXPECT_FALSE(is_white_space(other)) << static_cast<uint32_t>(other);
}

// ASCII letters only, whatever the process's locale: the other bytes of UTF-8 text stay.
TEST(AsciiCase, FoldsAsciiLettersOnly) {
    // The literal is split after \x89 because a hex escape takes in every hex digit that follows,
    // and the 'c' of "clair" is one. '@' and '[' are the neighbours of 'A' and 'Z'.
    EXPECT_EQ(ascii_lower("Content-LENGTH \xC3\x89" "clair [Z@]"), "content-length \xC3\x89" "clair [z@]");
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // The accented pair shares its first byte and its length; the second bytes, 89 and A9, differ
    // by 0x20 just as ASCII cases do, yet must stay unequal.
    const Case cases[] = {
        {"Content-Length", "content-length", true},
        {"INFINITY", "infinity", true},
        {"WSol", "wsol", true},
        {"", "", true},
        {"sol", "sol ", false},
        {"\xC3\x89", "\xC3\xA9", false},  // É and é are not ASCII
        {"[", "{", false},                  // 0x5B and 0x7B differ by the case bit but are no letters
        {"@", "`", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal);
        // Swapped arguments must give the same answer.
        EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal);
    }
}

TEST(ShownValue, ValuesLongerThanAPublicKeyAreShownByTheirLength) {
    const std::string e_acute = "\xC3\xA9";
    // The string constructor repeats only a single char, and this character has two bytes.
    auto repeat = [](const std::string& text, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += text;
        return out;
    };
    struct Case {
        const char* name;
        std::string value;
        Quote quote;
        std::string expected;
    };
    // Lengths 44 and 45 stand on either side of the limit. 44 two-byte characters make 88 bytes
    // and are still shown, which a limit counted in bytes would refuse.
    const Case cases[] = {
        {"empty", "", Quote::Double, "\"\""},
        {"bare", "abc", Quote::None, "abc"},
        {"44 characters keep their backticks", std::string(44, 'k'), Quote::Backtick, "`" + std::string(44, 'k') + "`"},
        {"45 characters", std::string(45, 'k'), Quote::Backtick, "(45 characters)"},
        {"an 88-character secret key", std::string(88, '5'), Quote::Double, "(88 characters)"},
        {"a long bare value", std::string(56, 'f'), Quote::None, "(56 characters)"},
        {"code points, not bytes", repeat(e_acute, 44), Quote::Single, "'" + repeat(e_acute, 44) + "'"},
        {"45 code points", repeat(e_acute, 45), Quote::Single, "(45 characters)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_value(c.value, c.quote), c.expected);
    }
    // a, é, U+1F600, then two bytes outside any sequence.
    EXPECT_EQ(count_characters("a\xC3\xA9\xF0\x9F\x98\x80\xFF\x80"), 5u);
    // C3 announces two bytes but only one is there, so the decoder returns length 0 and the
    // counter steps over one byte.
    EXPECT_EQ(count_characters("\xC3"), 1u);  // a sequence cut short
}

TEST(CutPeerText, KeepsTheFirst512CharactersAndTellsTheSize) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    auto repeat = [](const std::string& text, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += text;
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The expected texts keep 512 characters: 6 of "<html>" and 506 more, or one 'a' and 511 euro
    // signs. The size in brackets is that of the whole input, so 1 + 600 * 3 gives 1801 bytes.
    const Case cases[] = {
        {"empty", "", ""},
        {"512 characters stay whole", std::string(512, 'x'), std::string(512, 'x')},
        {"513 characters", std::string(513, 'x'), std::string(512, 'x') + "\u2026 (513 bytes)"},
        {"a 3 MB page", "<html>" + std::string(3'000'000, 'p'), "<html>" + std::string(506, 'p') + "\u2026 (3000006 bytes)"},
        {"512 three-byte characters stay whole", repeat(euro, 512), repeat(euro, 512)},
        // Characters are counted, not bytes, and none is split.
        {"never inside a sequence", "a" + repeat(euro, 600), "a" + repeat(euro, 511) + "\u2026 (1801 bytes)"},
        {"a stray byte counts as one character", "\xFF" + std::string(600, 'y'),
         "\xFF" + std::string(511, 'y') + "\u2026 (601 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_peer_text(c.text), c.expected);
    }
}

}  // namespace
}  // namespace pelmor
