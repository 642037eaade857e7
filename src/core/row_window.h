#pragma once
// Which rows of an ordered listing a command answers, for pages that read a long list a part at
// a time.

#include <cstdint>
#include <optional>

namespace pelmor {

// From `offset` on, at most `limit` rows (all of them without).
struct RowWindow {
    uint64_t offset = 0;
    std::optional<uint64_t> limit;
};

}  // namespace pelmor
