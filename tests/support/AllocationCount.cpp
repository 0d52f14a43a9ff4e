#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long numAllocations = 0;
thread_local long numDeallocations = 0;

void* countedAllocation(std::size_t size)
{
    ++numAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void countedFree(void* p) noexcept
{
    if (p != nullptr)
        ++numDeallocations;
    std::free(p);
}
} // namespace

long kel_test::AllocationsOfThisThread() noexcept
{
    return numAllocations;
}

long kel_test::DeallocationsOfThisThread() noexcept
{
    return numDeallocations;
}

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}

// The nothrow forms too: left to the run time, they would pair its allocator with our free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++numAllocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++numAllocations;
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    countedFree(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    countedFree(p);
}

void operator delete(void* p) noexcept
{
    countedFree(p);
}

void operator delete[](void* p) noexcept
{
    countedFree(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    countedFree(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    countedFree(p);
}
