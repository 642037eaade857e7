#include "core/raw_amount.h"

#include <algorithm>
#include <cmath>

namespace pelmor {
namespace {

constexpr std::string_view LARGEST_RAW_AMOUNT = "18446744073709551615";
// The first double beyond the 64 bits.
constexpr double BEYOND_RAW_AMOUNT = 18446744073709551616.0;

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_raw_amount(std::string_view literal, double value) {
    if (!std::isfinite(value) || std::signbit(value))
        return false;
    std::string_view digits = literal;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (is_digits(digits)) {
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        return digits.size() < LARGEST_RAW_AMOUNT.size() ||
               (digits.size() == LARGEST_RAW_AMOUNT.size() && digits <= LARGEST_RAW_AMOUNT);
    }
    return value < BEYOND_RAW_AMOUNT;
}

}  // namespace pelmor
