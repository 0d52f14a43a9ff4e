// What an object of vorn5.vavozuzov.ovize~ leaves in the process once it is freed.

#include "LiveHeap.h"
#include "MaxSimHost.h"
#include "MaxSimRoom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
} // namespace

TEST(ObjectMemory, ObjectsCreatedPlayedAndFreedKeepNoMemory)
{
    if (underThreadSanitizer)
        GTEST_SKIP() << "a count of the heap, not of threads: the AddressSanitizer build runs it";
    // Each cycle as a patch makes it: created, played through a room with the audio on, freed.
    // The first cycles fill what the process keeps once (caches, pools); after them the live
    // heap (as malloc counts it) stays put, but for the few bytes the host keeps of each freed
    // box (its outlets, which a late call must still find).
    maxsim::Host host;
    host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    std::vector<maxsim::Room::Speaker> speakers(2);
    speakers[0].direct.delay = 120.0;
    speakers[1].direct.delay = 400.5;
    // 32 KiB over 90 cycles: at most 364 bytes a cycle on average.
    constexpr int firstCounted = 20;
    constexpr int cycles = 110;
    constexpr size_t allowedGrowth = 32 * 1024;
    size_t counted = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        t_object* box = host.CreateBox("vorn5.vavozuzov.ovize~ @speakers 2");
        ASSERT_NE(box, nullptr) << "cycle " << cycle;
        host.ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -60.0, static_cast<uint64_t>(cycle)));
        host.StartDsp(44100.0, 64);
        host.RunBlocks(16);
        host.StopDsp();
        host.FreeBox(box);
        host.PumpDeferred();
        host.ClearConsole();
        host.ClearOutletMessages();
        if (cycle == firstCounted)
            counted = kel_test::LiveHeapBytes();
    }
    const size_t last = kel_test::LiveHeapBytes();
    std::printf("live heap after cycle %d: %zu bytes, after cycle %d: %zu bytes\n", firstCounted, counted, cycles, last);
    EXPECT_LE(last, counted + allowedGrowth) << "grown by " << static_cast<long long>(last) - static_cast<long long>(counted);
}
