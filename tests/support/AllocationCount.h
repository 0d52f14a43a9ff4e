#pragma once

#include <cstddef>

namespace kel_test
{
/** How many times this thread has called operator new (of the executable, the libraries it
    links and the modules it loads). Available to test executables that link AllocationCount.cpp,
    which replaces the global operator new and delete. */
long AllocationsOfThisThread() noexcept;
/** How many times this thread has called operator delete with memory to free (null not counted). */
long DeallocationsOfThisThread() noexcept;

/**
    While it lives, the next count allocations of at least minBytes, on whichever thread, fail:
    operator new throws std::bad_alloc, its nothrow forms give null. Smaller allocations, and all
    of them once the count is spent or the object is gone, succeed as usual. One at a time.
*/
class FailingAllocations
{
public:
    FailingAllocations(long count, std::size_t minBytes) noexcept;
    ~FailingAllocations();

    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    /** How many have failed so far. */
    long NumFailed() const noexcept;
};

/**
    While it lives, operator new (all its forms, on whichever thread) fails once the memory it
    has handed out and not taken back since the cap began would pass limit bytes: a test of a
    bound whose bound is gone ends at once with an allocation failure, instead of taking the
    machine's memory. It works alike with and without sanitizers (an address-space limit
    stops AddressSanitizer and ThreadSanitizer from working). One at a time.
*/
class MemoryCap
{
public:
    explicit MemoryCap(std::size_t limit) noexcept;
    ~MemoryCap();

    MemoryCap(const MemoryCap&) = delete;
    MemoryCap& operator=(const MemoryCap&) = delete;

    /** The most memory held at once since the cap began. */
    std::size_t Peak() const noexcept;
};
} // namespace kel_test
