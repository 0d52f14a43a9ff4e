#include "AllocationCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local long numAllocations = 0;
thread_local long numDeallocations = 0;

// Failures still to give; the size and the count given are set before it.
std::atomic<long> failuresLeft{0};
std::atomic<std::size_t> failureMinBytes{0};
std::atomic<long> failuresGiven{0};

// What operator new has handed out and not taken back, as malloc counts it; the cap's start
// and limit (0: none) and the most held since it began.
std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> capStart{0};
std::atomic<std::size_t> capLimit{0};
std::atomic<std::size_t> capPeak{0};

/** Whether a block of this size would take the memory held past the cap. */
bool overCap(std::size_t size) noexcept
{
    const std::size_t limit = capLimit.load(std::memory_order_relaxed);
    return limit != 0 && heldBytes.load(std::memory_order_relaxed) + size > capStart.load(std::memory_order_relaxed) + limit;
}

void* counted(void* p) noexcept
{
    if (p != nullptr)
    {
        const std::size_t bytes = malloc_usable_size(p);
        const std::size_t held = heldBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        const std::size_t start = capStart.load(std::memory_order_relaxed);
        if (capLimit.load(std::memory_order_relaxed) != 0 && held > start)
        {
            const std::size_t used = held - start;
            std::size_t peak = capPeak.load(std::memory_order_relaxed);
            while (used > peak && !capPeak.compare_exchange_weak(peak, used, std::memory_order_relaxed))
            {
            }
        }
    }
    return p;
}

/** Takes one of the failures left when the size qualifies (one relaxed load when none is left). */
bool shouldFail(std::size_t size) noexcept
{
    if (failuresLeft.load(std::memory_order_relaxed) <= 0)
        return false;
    long left = failuresLeft.load(std::memory_order_acquire);
    if (size < failureMinBytes.load(std::memory_order_relaxed))
        return false;
    while (left > 0)
        if (failuresLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
        {
            failuresGiven.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    return false;
}

void* countedAllocation(std::size_t size)
{
    ++numAllocations;
    if (!shouldFail(size) && !overCap(size))
        if (void* p = std::malloc(size == 0 ? 1 : size))
            return counted(p);
    throw std::bad_alloc();
}

void* countedNothrowAllocation(std::size_t size) noexcept
{
    ++numAllocations;
    return shouldFail(size) || overCap(size) ? nullptr : counted(std::malloc(size == 0 ? 1 : size));
}

void countedFree(void* p) noexcept
{
    if (p != nullptr)
    {
        ++numDeallocations;
        heldBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    }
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

kel_test::FailingAllocations::FailingAllocations(long count, std::size_t minBytes) noexcept
{
    failureMinBytes.store(minBytes, std::memory_order_relaxed);
    failuresGiven.store(0, std::memory_order_relaxed);
    failuresLeft.store(count, std::memory_order_release);
}

kel_test::FailingAllocations::~FailingAllocations()
{
    failuresLeft.store(0, std::memory_order_release);
}

long kel_test::FailingAllocations::NumFailed() const noexcept
{
    return failuresGiven.load(std::memory_order_relaxed);
}

kel_test::MemoryCap::MemoryCap(std::size_t limit) noexcept
{
    capPeak.store(0, std::memory_order_relaxed);
    capStart.store(heldBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    capLimit.store(limit, std::memory_order_release);
}

kel_test::MemoryCap::~MemoryCap()
{
    capLimit.store(0, std::memory_order_release);
}

std::size_t kel_test::MemoryCap::Peak() const noexcept
{
    return capPeak.load(std::memory_order_relaxed);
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
    return countedNothrowAllocation(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedNothrowAllocation(size);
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
