#pragma once
// Test helper: how many threads of this process carry the name `name` (as pthread_setname_np
// gave it, at most 15 characters), read from /proc. Test code only.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace pelmor::testing {

inline size_t threads_named(std::string_view name) {
    size_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread that ended since the listing has no file left to read.
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

}  // namespace pelmor::testing
