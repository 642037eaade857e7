#pragma once
// Raw token amounts as peers write them. The node's supplies and the aggregator's quoted outputs
// are counts of a token's smallest units, unsigned 64-bit integers sent as decimal text; readers
// that take such a text as a floating-point number ask here whether the value can be one, so that
// a negative, infinite or NaN value, or one beyond 64 bits, is never answered as an amount.

#include <string_view>

namespace pelmor {

// Whether `literal`, already read as the number `value`, can be a raw amount: finite, not
// negative (minus zero included) and at most 18446744073709551615. A literal of digits only (an
// optional leading "+") is compared exactly, since a double rounds 2^64 − 1 up to 2^64; other
// forms (a fraction, an exponent) are compared by their value, which must lie below 2^64.
[[nodiscard]] bool is_raw_amount(std::string_view literal, double value);

}  // namespace pelmor
