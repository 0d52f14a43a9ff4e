#pragma once

#include <cstddef>

namespace kel_test
{
/** The bytes the process's malloc holds for the program now (asked for and not freed), as the
    allocator itself counts them: the sanitizer's allocator under AddressSanitizer or
    ThreadSanitizer, glibc's arenas and mapped chunks otherwise. Pages the allocator keeps for
    reuse and memory outside malloc do not count. */
std::size_t LiveHeapBytes() noexcept;
} // namespace kel_test
