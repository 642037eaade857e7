#pragma once
// The wall clock as the records of the application write it. Safe from any thread.

#include <cstdint>

namespace pelmor {

// Whole seconds since 1970-01-01 00:00 UTC; 0 when the clock reads earlier.
[[nodiscard]] int64_t unix_seconds_now();

}  // namespace pelmor
