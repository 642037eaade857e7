#pragma once
// Test helper: which of several futures is ready first, for tests that start work at once and
// wait for whichever answers while the others wait on something the test releases. Test code only.

#include <array>
#include <chrono>
#include <cstddef>
#include <future>
#include <optional>

namespace pelmor::testing {

// The index of the first of `futures` to be ready, waiting up to `timeout`; none when none is.
template <typename T, size_t N>
std::optional<size_t> first_ready(std::array<std::future<T>, N>& futures, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (size_t i = 0; i < N; ++i)
            if (futures[i].wait_for(std::chrono::milliseconds(5)) == std::future_status::ready)
                return i;
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace pelmor::testing
