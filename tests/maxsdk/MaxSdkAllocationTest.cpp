#include "MaxSimHost.h"
#include "MaxSimRoom.h"

#include "AllocationCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
/** Silence whose Render, on the audio thread, notes how many allocations that thread has made. */
class AllocationCounter : public maxsim::SignalSource
{
public:
    explicit AllocationCounter(size_t blocks) : counts(blocks, -1) {}
    int GetNumChannels() const override { return 1; }
    void Render(double* const* channels, long frames) override
    {
        std::fill(channels[0], channels[0] + frames, 0.0);
        if (block < counts.size())
            counts[block] = kel_test::AllocationsOfThisThread();
        ++block;
    }

    std::vector<long> counts;

private:
    size_t block = 0;
};
} // namespace

TEST(MaxSdkAllocations, BlocksWithRoomSourcesAndCaptureDoNotAllocateOnTheAudioThread)
{
    maxsim::Host host;
    host.LoadModule(MAXSDK_PROBE_MODULE);

    // Eight loudspeakers at fractional delays with reflections and noise, their outputs captured.
    t_object* measured = host.CreateBox("maxsim.probe~ @channels 8");
    std::vector<maxsim::Room::Speaker> speakers(8);
    for (size_t s = 0; s < speakers.size(); ++s)
    {
        speakers[s].direct = {100.37 + 37.0 * static_cast<double>(s), 0.5};
        speakers[s].reflections = {{400.0 + static_cast<double>(s), 0.1}};
    }
    host.ConnectRoom(measured, std::make_shared<maxsim::Room>(speakers, -60.0, 1));
    // Full after 20 blocks: filling, full, and filling again once taken are run.
    host.CaptureSignals(measured, 64 * 20);

    // Runs after the first box in every block, on the same audio thread.
    t_object* counting = host.CreateBox("maxsim.probe~ @channels 2");
    auto counter = std::make_shared<AllocationCounter>(64);
    host.ConnectSource(counting, 0, counter);

    host.StartDsp(44100.0, 64);
    host.RunBlocks(24);
    EXPECT_EQ(host.TakeCapturedSignals(measured).at(0).size(), 64u * 20);
    host.RunBlocks(18);
    EXPECT_EQ(host.TakeCapturedSignals(measured).at(0).size(), 64u * 18);
    host.StopDsp();
    ASSERT_GE(counter->counts[1], 0);
    EXPECT_EQ(counter->counts[41] - counter->counts[1], 0);
}
