#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domains/account/net.h"

namespace pelmor::account {
namespace {

TEST(TransferAmount, RawAmountsAndRefusals) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double amount_ui;
        uint8_t decimals;
        std::string expected;  // the raw amount, or the error text
    };
    const Case cases[] = {
        {1.5, 6, "1500000"},
        {0.000000029, 9, "29"},  // the product in doubles lies just below 29
        {1.15, 2, "115"},        // and here just below 115
        {1, 19, "10000000000000000000"},
        // The amount sent is the amount typed: a digit below the smallest unit is refused, not rounded.
        {1.5, 0, "Internal error: amount_ui 1.5 has more fraction digits than decimals 0"},
        {2.5, 0, "Internal error: amount_ui 2.5 has more fraction digits than decimals 0"},
        {1.005, 2, "Internal error: amount_ui 1.005 has more fraction digits than decimals 2"},
        {1.0000001, 6, "Internal error: amount_ui 1.0000001 has more fraction digits than decimals 6"},
        // A product that rounds to nothing would send an empty transfer and report success.
        {0.4, 0, "Internal error: computed raw amount invalid"},
        {std::numeric_limits<double>::denorm_min(), 0, "Internal error: computed raw amount invalid"},
        {1e300, 18, "Internal error: computed raw amount invalid"},
        {1, 20, "Internal error: decimals too large"},
        {2e19, 0, "Internal error: amount out of range"},
        // 2^64 itself, once sent as 2^64 − 1.
        {18446744073709551616.0, 0, "Internal error: amount out of range"},
        // A number that cannot tell the amount written from its neighbours is refused, not sent.
        {9007199254740993.0, 0,
         "Internal error: amount_ui 9007199254740992 at decimals 0 has more digits than a number holds exactly: the "
         "amount sent could differ from the one written"},
        {12345678.123456789, 9,
         "Internal error: amount_ui 12345678.12345679 at decimals 9 has more digits than a number holds exactly: the "
         "amount sent could differ from the one written"},
        {0, 6, "Internal error: amount_ui must be > 0"},
        {-0.0, 6, "Internal error: amount_ui must be > 0"},
        {-1, 6, "Internal error: amount_ui must be > 0"},
        {nan, 6, "Internal error: amount_ui must be > 0"},
        {inf, 6, "Internal error: amount_ui must be > 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount_ui) + " with decimals " + std::to_string(c.decimals));
        auto raw = raw_transfer_amount(c.amount_ui, c.decimals);
        EXPECT_EQ(raw.ok() ? std::to_string(raw.value()) : raw.error().display(), c.expected);
    }
}

}  // namespace
}  // namespace pelmor::account
