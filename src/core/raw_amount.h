#pragma once
// Raw token amounts: counts of a token's smallest units, unsigned 64-bit integers.
//
// Peers write them as decimal text (the node's supplies, the aggregator's quoted outputs); readers
// that take such a text as a floating-point number ask `is_raw_amount` whether the value can be
// one, so that a negative, infinite or NaN value, or one beyond 64 bits, is never answered as an
// amount. The page sends amounts in whole tokens as JSON numbers; `exact_raw_amount` turns such an
// amount into raw units without rounding, so what is sent is what was typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pelmor {

// Whether `literal`, already read as the number `value`, can be a raw amount: finite, not
// negative (minus zero included) and at most 18446744073709551615. A literal of digits only (an
// optional leading "+") is compared exactly, since a double rounds 2^64 − 1 up to 2^64; other
// forms (a fraction, an exponent) are compared by their value, which must lie below 2^64.
[[nodiscard]] bool is_raw_amount(std::string_view literal, double value);

// The raw amount a peer wrote as decimal text: ASCII digits only (no sign, point, exponent or
// other scripts' digits), at most 18446744073709551615; none for anything else.
[[nodiscard]] std::optional<uint64_t> parse_raw_amount(std::string_view text);

// The shortest decimal text that reads back as `value` ("1.5", "1e-07", "2e+19"): the digits a
// JSON writer gave the number, and so the ones the user typed. `value` must be finite.
[[nodiscard]] std::string shortest_decimal(double value);

enum class RawAmountRefusal {
    // Digits below the smallest unit: 1.5 of a token with 0 decimals.
    TooManyFractionDigits,
    // Beyond 18446744073709551615 raw units.
    OutOfRange,
    // Written with more significant digits than a double keeps for certain (15), where the amounts
    // one raw unit beside it read as the same number (12345678.123456789 at 9 decimals,
    // 9007199254740993 at 0): which one was written is lost.
    NotHeldApart,
};

// The raw units that `amount` whole tokens are at `decimals`, exactly: the digits of
// `shortest_decimal(amount)` with the point moved `decimals` places to the right. Refused, never
// rounded, when digits other than zeros stay behind the point, the count exceeds 64 bits, or the
// shortest text has more than 15 significant digits and the number cannot tell the count from the
// one a raw unit beside it (the digits sent may not be the ones written). `amount` must be finite
// and not negative.
[[nodiscard]] Result<uint64_t, RawAmountRefusal> exact_raw_amount(double amount, unsigned decimals);

}  // namespace pelmor
