/*
 * Replaces the global operator new and delete with malloc and free, keeping a running total of the
 * bytes held and its peak since the last reset.
 */
#include "HeapPeak.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
std::size_t live = 0;
std::size_t peak = 0;

void* take(std::size_t size)
{
    // malloc(0) may return null, which would pass for a failure below.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    live += malloc_usable_size(p);
    if (live > peak)
        peak = live;
    return p;
}

void give(void* p) noexcept
{
    if (p == nullptr)
        return;
    // Read before the free, while p is still valid.
    live -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

std::size_t bench_heap::Live() noexcept
{
    return live;
}

std::size_t bench_heap::Peak() noexcept
{
    return peak;
}

void bench_heap::ResetPeak() noexcept
{
    // Blocks still held count: with 100 bytes live, taking 40 more makes the peak 140.
    peak = live;
}

void* operator new(std::size_t size)
{
    return take(size);
}

void* operator new[](std::size_t size)
{
    return take(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        // A bad_alloc leaving this noexcept function would end the program.
        return take(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return take(size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    give(p);
}

void operator delete[](void* p) noexcept
{
    give(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    // The size passed may be less than the usable size take() added, so give() asks malloc again.
    give(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    give(p);
}
