#include "LiveHeap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator interface (its header is not shipped with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>

#include <cstdlib>

namespace
{
/** glibc keeps a few freed blocks of each small size (64 sizes, 24 to 1032 bytes asked, 16
    apart; 7 blocks of each unless tuned) in a cache of the thread that freed them, which
    mallinfo2 counts as in use: the cache fills as the program runs, and what it holds depends
    on the last frees. Filled to the top first, the calling thread's cache counts the same in
    every reading. */
void fillThreadCache() noexcept
{
    constexpr int blocks = 16; // more than glibc keeps of one size
    // Volatile: the compiler may not drop the pairs of malloc and free.
    void* volatile taken[blocks];
    for (std::size_t size = 24; size <= 1032; size += 16)
    {
        for (int i = 0; i < blocks; ++i)
            taken[i] = std::malloc(size);
        for (int i = 0; i < blocks; ++i)
            std::free(taken[i]);
    }
}
} // namespace
#endif

std::size_t kel_test::LiveHeapBytes() noexcept
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    fillThreadCache();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::size_t kel_test::LiveHeapBytesOf(const void* block, std::size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void) block;
    return size;
#else
    (void) size;
    return malloc_usable_size(const_cast<void*>(block)) + sizeof(std::size_t);
#endif
}
