// What an object of vorn5.vavozuzov.ovize~ leaves in the process once it is freed.

#include "ObjectCycles.h"

#include <gtest/gtest.h>

TEST(ObjectMemory, ObjectsCreatedPlayedAndFreedKeepNoMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a count of the heap, not of threads: the AddressSanitizer build runs it";
#endif
    // The first cycles fill what the process keeps once (caches, pools); after them the live
    // heap, less what the host keeps of each freed box (its outlets, which a late call must
    // still find), stays put.
    maxsim::Host host;
    host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    const auto held = kel_test::ObjectCycles(host, 200);
    ASSERT_EQ(held.size(), 200u);
    kel_test::PrintHeldMemory(held, {1, 20, 50, 100, 150, 200});
    const std::size_t at20 = held[19].heapBytes, at200 = held[199].heapBytes;
    EXPECT_LE(at200, at20 + 64 * 1024) << "grown by " << static_cast<long long>(at200) - static_cast<long long>(at20);
}
