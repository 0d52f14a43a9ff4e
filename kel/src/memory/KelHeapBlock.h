#pragma once

#include "common/KelExceptionTranslation.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace kel
{
/**
    One block of storage from the C allocator, freed by the destructor. No size is stored.

    An allocation the allocator cannot supply (or a byte count that cannot be represented)
    raises kel::Exception "out of memory", located at the name of the function that called
    the allocating operation. The storage is never left null for a non-zero size.
*/
template <typename T>
class HeapBlock
{
public:
    HeapBlock() noexcept = default;
    ~HeapBlock() { std::free(data); }

    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;

    HeapBlock(HeapBlock&& other) noexcept : data(other.data) { other.data = nullptr; }
    HeapBlock& operator=(HeapBlock&& other) noexcept
    {
        std::swap(data, other.data);
        return *this;
    }

    T* Get() const noexcept { return data; }

    /** Frees the current storage, then takes numElements new elements, zero-filled when asked. */
    __attribute__((noinline)) void Allocate(std::size_t numElements, bool zeroed)
    {
        TranslateAllocation([&] { replace(numElements, sizeof(T), zeroed); }, "KelHeapBlock", unknownLine);
    }

    /** Frees the current storage, then takes count * elementSize uninitialised bytes. */
    __attribute__((noinline)) void Malloc(std::size_t count, std::size_t elementSize = sizeof(T))
    {
        TranslateAllocation([&] { replace(count, elementSize, false); }, "KelHeapBlock", unknownLine);
    }

    /** Resizes the storage to count * elementSize bytes, keeping the common prefix.
        A size of 0 frees it. On failure the old storage is kept. */
    __attribute__((noinline)) void Realloc(std::size_t count, std::size_t elementSize = sizeof(T))
    {
        TranslateAllocation(
            [&] {
                const std::size_t bytes = byteCount(count, elementSize);
                if (bytes == 0)
                {
                    Free();
                    return;
                }
                void* p = data == nullptr ? std::malloc(bytes) : std::realloc(data, bytes);
                if (p == nullptr)
                    throw std::bad_alloc();
                data = static_cast<T*>(p);
            },
            "KelHeapBlock", unknownLine);
    }

    void Free() noexcept
    {
        std::free(data);
        data = nullptr;
    }

private:
    // Only std::bad_alloc is raised inside the allocating operations, so the unknown-exception
    // location of the translation is never used.
    static constexpr unsigned long unknownLine = 0;

    /** Frees the storage, then takes count * elementSize new bytes (none for 0); bad_alloc on failure. */
    void replace(std::size_t count, std::size_t elementSize, bool zeroed)
    {
        Free();
        const std::size_t bytes = byteCount(count, elementSize);
        if (bytes == 0)
            return;
        void* p = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        data = static_cast<T*>(p);
    }

    /** count * size, or bad_alloc when it overflows or exceeds what a pointer difference can hold. */
    static std::size_t byteCount(std::size_t count, std::size_t size)
    {
        std::size_t bytes = 0;
        if (__builtin_mul_overflow(count, size, &bytes) || bytes > static_cast<std::size_t>(PTRDIFF_MAX))
            throw std::bad_alloc();
        return bytes;
    }

    T* data = nullptr;
};
} // namespace kel
