#pragma once

namespace kel_test
{
/** Makes the n-th allocation from now on the calling thread throw std::bad_alloc (n >= 1). */
void FailNthAllocation(long n);
/** Lets every allocation of the calling thread succeed again. */
void StopFailingAllocations();
} // namespace kel_test
