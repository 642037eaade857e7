#include "core/raw_amount.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

namespace pelmor {
namespace {

TEST(RawAmount, OnlyFiniteNonNegativeValuesWithinSixtyFourBits) {
    const std::pair<const char*, bool> cases[] = {
        {"0", true},
        {"1500", true},
        {"+7", true},
        {"18446744073709551615", true},
        {"000018446744073709551615", true},
        {"18446744073709551616", false},  // the same double as the one before, but beyond the 64 bits
        {"99999999999999999999", false},
        {"1.5", true},
        {"1.5e3", true},
        {"1.8446744073709550e19", true},
        {"1.8446744073709552e19", false},
        {"1e30", false},
        {"-1", false},
        {"-0", false},
        {"-0.0", false},
        {"inf", false},
        {"nan", false},
    };
    for (const auto& [literal, expected] : cases) {
        SCOPED_TRACE(literal);
        std::string_view text = literal;
        if (text.front() == '+')
            text.remove_prefix(1);
        double value = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), value).ec, std::errc());
        EXPECT_EQ(is_raw_amount(literal, value), expected);
    }
}

}  // namespace
}  // namespace pelmor
