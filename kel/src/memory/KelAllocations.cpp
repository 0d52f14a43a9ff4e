#include "memory/KelAllocations.h"

#include <sys/mman.h>

namespace kel
{
void Allocations::AdviseLargePages(const void* p, std::size_t bytes) noexcept
{
    constexpr uintptr_t large = uintptr_t(2) << 20;
    if (bytes < LargePagesFrom)
        return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + large - 1) & ~(large - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(large - 1);
    // A hint: where large pages are not offered, the block keeps small ones.
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
} // namespace kel
