#include "platform/runtime/memory.h"

#include <malloc.h>

#include <cstddef>

namespace pelmor::runtime {
namespace {

// Free memory below this stays with the allocator: trimming costs a walk over every arena, and
// small commands leave little behind.
constexpr size_t TRIM_THRESHOLD = 16 * 1024 * 1024;

}  // namespace

void limit_allocator_arenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    if (info.fordblks > TRIM_THRESHOLD)
        malloc_trim(0);
#endif
}

}  // namespace pelmor::runtime
