#include "core/text.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

TEST(TrimUnicode, RemovesTheWhiteSpaceSetOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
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

TEST(ShownValue, ValuesLongerThanAPublicKeyAreShownByTheirLength) {
    const std::string e_acute = "\xC3\xA9";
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
