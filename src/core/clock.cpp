/*
 * Truncates the system clock's reading to whole seconds; successive calls can go backwards when
 * that clock is adjusted.
 */
#include "core/clock.h"

#include <algorithm>
#include <chrono>

namespace pelmor {

int64_t unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace pelmor
