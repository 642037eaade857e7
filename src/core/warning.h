#pragma once
// The "warning: " lines on standard error: what follows a command's main effect (re-syncing,
// the transaction log) reports its failures this way and never fails the command.
//
// The whole line is written with one call, so lines of concurrent commands never interleave.
// Callers never put a key, phrase or password into a warning.

#include <iostream>
#include <string_view>

namespace pelmor {

// Writes "warning: MESSAGE\n" to `out` (standard error unless a test passes its own stream).
void warn(std::string_view message, std::ostream& out = std::cerr);

}  // namespace pelmor
