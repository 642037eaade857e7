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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(std::string(trim_unicode(c.input)), c.expected);
    }
}

}  // namespace
}  // namespace pelmor
