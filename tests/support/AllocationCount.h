#pragma once

namespace kel_test
{
/** How many times this thread has called operator new (of the executable, the libraries it
    links and the modules it loads). Available to test executables that link AllocationCount.cpp,
    which replaces the global operator new and delete. */
long AllocationsOfThisThread() noexcept;
/** How many times this thread has called operator delete with memory to free (null not counted). */
long DeallocationsOfThisThread() noexcept;
} // namespace kel_test
