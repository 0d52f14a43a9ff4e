#pragma once

#include <cstddef>

namespace kel_test
{
/** The bytes the process's malloc holds for the program now (asked for and not freed), as the
    allocator itself counts them: the sanitizer's allocator under AddressSanitizer or
    ThreadSanitizer, glibc's arenas and mapped chunks otherwise (with the calling thread's cache
    of freed blocks, which glibc counts as in use, filled first: it counts the same in every
    reading). Pages the allocator keeps for reuse and memory outside malloc do not count. */
std::size_t LiveHeapBytes() noexcept;

/** What LiveHeapBytes counts for one block that malloc gave for size bytes and has not taken
    back: the size under the sanitizers, glibc's whole chunk otherwise (its usable size and its
    header; a block below glibc's mapping threshold). */
std::size_t LiveHeapBytesOf(const void* block, std::size_t size) noexcept;
} // namespace kel_test
