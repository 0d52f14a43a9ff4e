#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long numAllocations = 0;

void* countedAllocation(std::size_t size)
{
    ++numAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

long kel_test::AllocationsOfThisThread() noexcept
{
    return numAllocations;
}

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
