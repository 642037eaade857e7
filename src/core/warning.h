#pragma once
// The "warning: " lines on standard error: what follows a command's main effect (re-syncing,
// the transaction log) reports its failures this way and never fails the command.
//
// The whole line is written with one call, so lines of concurrent commands never interleave.
// Callers never put a key, phrase or password into a warning.

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

namespace pelmor {

// Writes "warning: MESSAGE\n" to `out` (standard error unless a test passes its own stream).
void warn(std::string_view message, std::ostream& out = std::cerr);

// The failure of a command that synchronizes every wallet, warns for each wallet that fails and
// goes on: "N of M wallets could not be synchronized: " and the first wallet's failure, so the
// page does not take the partial work for a success. The page reads its beginning, places and
// all (app/error_prefixes.h).
inline constexpr std::string_view UNSYNCHRONIZED_WALLETS_PREFIX = "{count} of {count} wallets could not be synchronized: ";

[[nodiscard]] std::string unsynchronized_wallets_text(size_t failed, size_t wallets, std::string_view first_failure);

}  // namespace pelmor
