#pragma once

#include "common/KelExceptionTranslation.h"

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

    /** Makes the capacity at least n; the elements are unchanged. */
    template <typename T>
    __attribute__((noinline)) static void ReserveVector(std::vector<T>& v, unsigned long n)
    {
        TranslateAllocation([&] { v.reserve(n); }, "KelAlloc", 148);
    }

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
};
} // namespace kel
