#include "domains/jupiter/api.h"

#include <clocale>
#include <cstdlib>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>

#include "core/raw_amount.h"
#include "core/text.h"

namespace pelmor::jupiter {
namespace {

constexpr double USDC_SCALE = 1'000'000.0;

// Infinity or zero for a literal beyond the range of a double. strtod reads by the process's
// locale (the window's may use a decimal comma), so it runs under the C locale.
double beyond_range_value(const std::string& literal) {
    static const locale_t s_c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(literal.c_str(), nullptr, s_c_locale);
}

}  // namespace

Result<double> parse_float_literal(std::string_view text) {
    if (text.empty())
        return fail_text("cannot parse float from empty string");
    const auto invalid = [] { return fail_text("invalid float literal"); };
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    double value = 0;
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (equals_ignoring_ascii_case(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // from_chars also takes a second sign and "nan(...)"; a literal starts with a digit or
        // the point.
        if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
            return invalid();
        const char* end = body.data() + body.size();
        auto [stop, status] = std::from_chars(body.data(), end, value, std::chars_format::general);
        if (stop != end || status == std::errc::invalid_argument)
            return invalid();
        if (status == std::errc::result_out_of_range)
            value = beyond_range_value(std::string(body));
    }
    return negative ? -value : value;
}

Result<std::optional<double>> get_sol_to_usdc_quote(const http::Transport& transport, uint64_t amount_lamports,
                                                    std::chrono::milliseconds timeout) {
    if (amount_lamports == 0)
        return fail_text("amount_lamports must be > 0");
    const JupiterQuoteResponse quote = TRY(request_sol_to_usdc_quote(transport, amount_lamports, timeout));
    if (!quote.outAmount)
        return fail_text("quote response missing outAmount");
    auto raw = parse_float_literal(*quote.outAmount);
    if (!raw)
        return fail_text("invalid outAmount: " + raw.error().message);
    // A literal the aggregator may write but no token amount can be: no estimate to show.
    if (!is_raw_amount(*quote.outAmount, raw.value()))
        return std::optional<double>();
    return std::optional<double>(raw.value() / USDC_SCALE);
}

command::CommandResult get_sol_to_usdc_quote_command(const command::Call<QUOTE_ARGS>& call) {
    const std::optional<double> usdc = TRY(get_sol_to_usdc_quote(http::HttpClient(), call.args.u64("amountLamports")));
    return usdc ? command::OrderedJson(*usdc) : command::OrderedJson(nullptr);
}

}  // namespace pelmor::jupiter
