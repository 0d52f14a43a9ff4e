#include "FailingAllocations.h"

#include <cstdlib>
#include <new>

// Replaces the global single-object operator new of this test executable so that a test can
// make one chosen allocation of its own thread fail. Every other allocation goes to malloc.
namespace
{
thread_local long allocationsUntilFailure = 0;
} // namespace

namespace kel_test
{
void FailNthAllocation(long n)
{
    allocationsUntilFailure = n;
}

void StopFailingAllocations()
{
    allocationsUntilFailure = 0;
}
} // namespace kel_test

void* operator new(std::size_t size)
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
