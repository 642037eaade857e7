#include "core/raw_amount.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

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


TEST(RawAmount, ExactRawAmountsAndRefusals) {
    struct Case {
        double amount;
        unsigned decimals;
        std::string expected;  // the raw amount, or the refusal
    };
    const Case cases[] = {
        {1.5, 6, "1500000"},
        {1.5, 1, "15"},
        {0.000000029, 9, "29"},  // the product in doubles is 28.999999999999996
        {1.005, 2, "too many fraction digits"},  // the product in doubles rounds to 100
        {1.15, 2, "115"},
        {1.5, 0, "too many fraction digits"},
        {0.4, 0, "too many fraction digits"},
        {0.1, 18, "100000000000000000"},
        {1e-18, 18, "1"},
        {1e-19, 18, "too many fraction digits"},
        {std::numeric_limits<double>::denorm_min(), 18, "too many fraction digits"},
        {0, 6, "0"},
        {1e300, 0, "out of range"},
        {1, 19, "10000000000000000000"},
        {1, 20, "out of range"},
        {18446744073709551616.0, 0, "out of range"},  // 2^64 itself: never saturated to 2^64 − 1
        {18.446744073709552, 18, "out of range"},
        {-1, 0, "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shortest_decimal(c.amount) + " with decimals " + std::to_string(c.decimals));
        auto raw = exact_raw_amount(c.amount, c.decimals);
        const std::string got = raw.ok() ? std::to_string(raw.value())
                                : raw.error() == RawAmountRefusal::OutOfRange ? "out of range"
                                                                              : "too many fraction digits";
        EXPECT_EQ(got, c.expected);
    }
}

// Up to 15 significant digits a text is the only one that reads as its double, so the digits of
// the double's shortest text are the ones written. Beyond them several texts read as one double:
// where another amount at the decimals is among them, which one was written is lost, and the
// amount is refused rather than sent as its neighbour.
TEST(RawAmount, AnAmountItsDoubleCannotTellFromItsNeighbourIsRefused) {
    const struct {
        double amount;
        unsigned decimals;
        std::optional<uint64_t> raw;  // none: refused
    } cases[] = {
        {9007199254740993.0, 0, std::nullopt},  // reads as 2^53, as 9007199254740992 does
        {12345678.123456789, 9, std::nullopt},  // reads as 12345678.12345679
        {0.30000000000000004, 17, std::nullopt},
        // The largest double below 2^64, 18446744073709549568, written 1.844674407370955e+19.
        {18446744073709549568.0, 0, std::nullopt},
        {18.44674407370955, 18, std::nullopt},
        // Sixteen digits, but no neighbour reads as the same double.
        {9007199254740991.0, 0, 9007199254740991u},
        {1234567.123456789, 9, 1234567123456789u},
        // Fifteen digits or fewer: exactly what was written, however fine the decimals.
        {1.5, 18, 1500000000000000000u},
        {123456789012.5, 6, 123456789012500000u},
        {999999999999999.0, 0, 999999999999999u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shortest_decimal(c.amount) + " with decimals " + std::to_string(c.decimals));
        auto raw = exact_raw_amount(c.amount, c.decimals);
        if (c.raw) {
            ASSERT_TRUE(raw.ok());
            EXPECT_EQ(raw.value(), *c.raw);
        } else {
            ASSERT_FALSE(raw.ok());
            EXPECT_EQ(raw.error(), RawAmountRefusal::NotHeldApart);
        }
    }
}

TEST(RawAmount, PeersAmountTextsAreDecimalDigitsThatFitSixtyFourBits) {
    const std::pair<std::string, std::optional<uint64_t>> cases[] = {
        {"0", 0},
        {"1500", 1500},
        {"000042", 42},
        {"18446744073709551615", UINT64_MAX},
        {"018446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+7", std::nullopt},
        {"-5", std::nullopt},
        {"1e3", std::nullopt},
        {"1.5", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"abc", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits
        {"\uff17", std::nullopt},         // a fullwidth seven
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_raw_amount(text), expected);
    }
}

TEST(RawAmount, ShortestDecimalIsTheTextThatReadsBack) {
    EXPECT_EQ(shortest_decimal(1.5), "1.5");
    EXPECT_EQ(shortest_decimal(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(shortest_decimal(1e-7), "1e-07");
    EXPECT_EQ(shortest_decimal(1500000), "1500000");
}

}  // namespace
}  // namespace pelmor
