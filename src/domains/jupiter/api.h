#pragma once
// The quote command as the command table calls it: `get_sol_to_usdc_quote_cmd` (amountLamports)
// answers what that many lamports of SOL would buy in USDC, as a number of USDC, from the
// aggregator's quote. It needs no unsealed database, reads no session state and writes nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "command/command.h"
#include "core/result.h"
#include "domains/jupiter/net.h"

namespace pelmor::jupiter {

// The quote in USDC (the answer's raw `outAmount` / 10^6), none when `outAmount` is a number that
// no raw amount can be (negative, infinite, NaN, beyond 64 bits; the command answers null).
// "amount_lamports must be > 0" for 0 (nothing is sent), "quote response missing outAmount",
// "invalid outAmount: …", or the request's own failure text.
[[nodiscard]] Result<std::optional<double>> get_sol_to_usdc_quote(const http::Transport& transport,
                                                                 uint64_t amount_lamports,
                                                                 std::chrono::milliseconds timeout = QUOTE_TIMEOUT);

// A decimal floating-point literal as the quote's text carries it: an optional sign, digits with
// an optional point and exponent, or inf, infinity, nan (any case); nothing around it. Fails
// with "cannot parse float from empty string" or "invalid float literal". Beyond the range it
// gives infinity or zero.
[[nodiscard]] Result<double> parse_float_literal(std::string_view text);

// The arguments of each command, which its body names in its type and the command table takes
// from there; a body reads no other key (command/command.h).
using command::ArgType;

inline constexpr command::ArgSpec QUOTE_ARGS[] = {{"amountLamports", ArgType::U64}};

[[nodiscard]] command::CommandResult get_sol_to_usdc_quote_command(const command::Call<QUOTE_ARGS>& call);

}  // namespace pelmor::jupiter
