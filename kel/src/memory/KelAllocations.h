#pragma once

#include "common/KelExceptionTranslation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kel
{
/**
    Resize and reserve of a standard vector, with allocation failures turned into
    "out of memory" located at the name of the calling function.
*/
class Allocations
{
public:
    /** Appends value-initialised elements up to n, or drops the trailing ones (pointers are not deleted). */
    template <typename T>
    __attribute__((noinline)) static void ResizeVector(std::vector<T>& v, unsigned long n)
    {
        if (n == v.size())
            return;
        TranslateAllocation([&] { v.resize(n); }, "KelAlloc", 77);
    }

    /** Makes the capacity at least n; the elements are unchanged. A new block of LargePagesFrom
        bytes or more is advised large pages (AdviseLargePages). */
    template <typename T>
    __attribute__((noinline)) static void ReserveVector(std::vector<T>& v, unsigned long n)
    {
        const T* const before = v.data();
        TranslateAllocation([&] { v.reserve(n); }, "KelAlloc", 148);
        if (v.data() != before)
            AdviseLargePages(v.data(), v.capacity() * sizeof(T));
    }

    /** Blocks from this size on are backed by large pages where the system offers them. */
    static constexpr std::size_t LargePagesFrom = std::size_t(32) << 20;

    /**
        For a block of LargePagesFrom bytes or more, asks the system to back the 2 MB pages that
        lie wholly inside it with large pages when they are first touched (the memory the
        allocator maps afresh for such a block then costs a fault per 2 MB, not per 4 KB); a hint
        only, nothing for smaller blocks.
    */
    static void AdviseLargePages(const void* p, std::size_t bytes) noexcept;

    /** The bytes of a cache line: transforms run faster on arrays that start on one. */
    static constexpr uintptr_t CacheLineBytes = 64;

    /** The first cache-line boundary at or after p, which is aligned for T as the allocator's
        blocks are. A buffer used from there holds CacheLineSpare<T> more elements than it uses. */
    template <typename T>
    static T* OnCacheLine(T* p) noexcept
    {
        return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + CacheLineBytes - 1) & ~(CacheLineBytes - 1));
    }

    template <typename T>
    static constexpr unsigned long CacheLineSpare = CacheLineBytes / sizeof(T);

    /** The bytes of a memory page (the smallest the system maps). */
    static constexpr std::size_t PageBytes = 4096;

    /**
        Reads one byte of every page of the bytes at p. Once the process has given memory back to
        the system, the first access to each page of other memory can cost tens of microseconds on
        a virtual machine, though no page fault is taken: a thread that hands memory over to the
        audio thread reads it here after its last release, so that the audio thread does not pay.
    */
    static void ReadEveryPage(const void* p, std::size_t bytes) noexcept
    {
        const volatile unsigned char* bytesAt = static_cast<const volatile unsigned char*>(p);
        for (std::size_t i = 0; i < bytes; i += PageBytes)
            (void)bytesAt[i];
        if (bytes > 0)
            (void)bytesAt[bytes - 1];
    }
};
} // namespace kel
