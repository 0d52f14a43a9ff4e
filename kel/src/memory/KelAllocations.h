#pragma once

#include "common/KelExceptionTranslation.h"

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
};
} // namespace kel
