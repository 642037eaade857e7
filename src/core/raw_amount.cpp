#include "core/raw_amount.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace pelmor {
namespace {

constexpr std::string_view LARGEST_RAW_AMOUNT = "18446744073709551615";
// The first double beyond the 64 bits.
constexpr double BEYOND_RAW_AMOUNT = 18446744073709551616.0;

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a text of digits without leading zeros is at most the largest raw amount.
bool fits_raw_amount(std::string_view digits) {
    return digits.size() < LARGEST_RAW_AMOUNT.size() ||
           (digits.size() == LARGEST_RAW_AMOUNT.size() && digits <= LARGEST_RAW_AMOUNT);
}

// Whether `amount` tells `raw` apart from the amounts one unit below and above it at `decimals`.
// The texts that read as one double form an interval around it, so the neighbours are the first
// amounts that could read as `amount` too.
bool held_apart(uint64_t raw, unsigned decimals, double amount) {
    const auto reads_as_amount = [&](uint64_t neighbour) {
        const std::string text = std::to_string(neighbour) + "e-" + std::to_string(decimals);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value == amount;
    };
    return !(raw > 0 && reads_as_amount(raw - 1)) && !(raw < UINT64_MAX && reads_as_amount(raw + 1));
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
        return fits_raw_amount(digits);
    }
    return value < BEYOND_RAW_AMOUNT;
}

std::optional<uint64_t> parse_raw_amount(std::string_view text) {
    if (!is_digits(text))
        return std::nullopt;
    std::string_view digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (!fits_raw_amount(digits))
        return std::nullopt;
    uint64_t raw = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), raw);
    return raw;
}

std::string shortest_decimal(double value) {
    // The longest shortest form of a double: sign, 17 digits, point, "e-", three exponent digits.
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

Result<uint64_t, RawAmountRefusal> exact_raw_amount(double amount, unsigned decimals) {
    if (!std::isfinite(amount) || amount < 0)
        return fail(RawAmountRefusal::OutOfRange);
    // The scientific form names the point's place apart from the digits: "1.5e+00", "1e-07".
    std::array<char, 32> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), amount, std::chars_format::scientific);
    const std::string_view scientific(text.data(), static_cast<size_t>(written.ptr - text.data()));
    const size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    const std::string_view exponent_text = scientific.substr(e + 1);
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);

    digits.erase(std::find_if(digits.rbegin(), digits.rend(), [](char c) { return c != '0'; }).base(), digits.end());
    if (digits.empty())
        return uint64_t{0};
    // How many of the digits stand before the point once it has moved; the first digit is not zero.
    const long long whole = 1LL + exponent + static_cast<long long>(decimals);
    if (whole < static_cast<long long>(digits.size()))
        return fail(RawAmountRefusal::TooManyFractionDigits);
    if (whole > static_cast<long long>(LARGEST_RAW_AMOUNT.size()))
        return fail(RawAmountRefusal::OutOfRange);
    const size_t significant = digits.size();
    digits.append(static_cast<size_t>(whole) - digits.size(), '0');
    const std::optional<uint64_t> raw = parse_raw_amount(digits);
    if (!raw)
        return fail(RawAmountRefusal::OutOfRange);
    // Up to 15 significant digits a decimal reads back from its double unchanged, so whoever wrote
    // at most that many wrote exactly these. Beyond them several texts read as one double: when
    // another amount at these decimals is among them, which one was written is lost.
    if (significant > std::numeric_limits<double>::digits10 && !held_apart(*raw, decimals, amount))
        return fail(RawAmountRefusal::NotHeldApart);
    return *raw;
}

}  // namespace pelmor
