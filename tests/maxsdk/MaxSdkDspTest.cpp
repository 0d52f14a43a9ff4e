/*
 * Drives the simulated Max host in-process, through the fixture's host object, and checks how
 * signals, channel counts and threads reach a probe object. A test creates a box, connects
 * sources, captures or a room while DSP is off, starts DSP and then runs blocks, either a given
 * number at once or freely in the background. Results are read from captured signals, from console
 * lines and from the host's block counter. The expected samples rest on the probe adding c + 1 to
 * its input on output channel c.
 */
#include "MaxSdkProbeFixture.h"
#include "MaxSimRoom.h"

#include <chrono>
#include <thread>

using maxsim::BufferSource;
using maxsim::ThreadRole;

namespace
{
class MaxSdkDsp : public MaxSdkProbeFixture
{
protected:
    // Sample i of channel c has the value i + 1000 * c, so a value tells where it came from: 1005
    // is sample 5 of channel 1. This stays unambiguous up to 1000 samples a channel.
    static std::shared_ptr<BufferSource> ramp(int channels, size_t length)
    {
        std::vector<std::vector<double>> data(static_cast<size_t>(channels), std::vector<double>(length));
        for (size_t c = 0; c < data.size(); ++c)
            for (size_t i = 0; i < length; ++i)
                data[c][i] = static_cast<double>(i) + 1000.0 * static_cast<double>(c);
        return std::make_shared<BufferSource>(data);
    }
};
} // namespace

TEST_F(MaxSdkDsp, Dsp64GetsTheCordCountsAndTheChannelsArrivingAtTheInlet)
{
    t_object* box = create("@channels 3");
    host->StartDsp(48000.0, 32);
    // The four counts are the inlet and three signal outlets, all without a cord. The inlet is
    // still given one input channel.
    EXPECT_NE(findLine("dsp64 48000 32 inputs 1 counts 0 0 0 0"), nullptr);
    EXPECT_EQ(sys_getsr(), 48000.0f);
    EXPECT_EQ(sys_getblksize(), 32);
    EXPECT_EQ(sys_getdspstate(), 1);
    host->StopDsp();
    EXPECT_EQ(sys_getdspstate(), 0);

    // The cords are made while DSP is stopped and take effect at the next start. The two-channel
    // source raises the inputs to 2, but it is one cord, so the inlet's count is 1.
    host->ConnectSource(box, 0, ramp(2, 64));
    host->SetOutletConnected(box, 1, true);
    host->StartDsp(44100.0, 64);
    EXPECT_NE(findLine("dsp64 44100 64 inputs 2 counts 1 0 1 0"), nullptr);
    EXPECT_THROW(host->ConnectSource(box, 0, nullptr), std::logic_error);
}

TEST_F(MaxSdkDsp, InputsAndOutputsShareMemoryUnlessTheObjectForbidsIt)
{
    // out[c] = in + (c + 1): with shared memory, writing out[0] changes the input out[1] reads.
    for (const int inplace : {0, 1})
    {
        t_object* box = create("@channels 2 @inplace " + std::to_string(inplace));
        host->ConnectSource(box, 0, ramp(1, 128));
        host->CaptureSignals(box, 128);
        host->StartDsp(44100.0, 64);
        // Three blocks are 192 samples; the capture keeps its 128 and ignores the rest.
        host->RunBlocks(3);
        const std::vector<double> first = host->GetCapturedSignal(box, 0);
        const std::vector<double> second = host->GetCapturedSignal(box, 1);
        ASSERT_EQ(first.size(), 128u);
        ASSERT_EQ(second.size(), 128u);
        for (size_t i = 0; i < 128; ++i)
        {
            EXPECT_EQ(first[i], static_cast<double>(i) + 1.0);
            // With shared memory the second output reads in + 1, already written by the first, and
            // adds 2, which gives in + 3. With separate memory it is in + 2.
            EXPECT_EQ(second[i], static_cast<double>(i) + (inplace != 0 ? 3.0 : 2.0)) << inplace << " at " << i;
        }
        host->StopDsp();
        host->FreeBox(box);
    }
}

TEST_F(MaxSdkDsp, TheCaptureIsTakenInStretchesOfUpToItsLength)
{
    // out[c] = in + (c + 1): each stretch holds the ramp's samples from where the last one was
    // taken, and those past the capture's length are left out.
    t_object* box = create("@channels 2");
    host->ConnectSource(box, 0, ramp(1, 64 * 8));
    host->CaptureSignals(box, 64 * 3);
    host->StartDsp(44100.0, 64);
    struct Stretch
    {
        long blocks;
        size_t first; ///< the ramp's sample at its start
        size_t length;
    };
    // The second stretch runs 256 samples and keeps 192. The lost 64 still move the source on, so
    // the third begins at 384, six blocks in, and not at 320. Taking without running a block gives
    // two empty channels.
    for (const Stretch& stretch : {Stretch{2, 0, 128}, Stretch{4, 128, 192}, Stretch{1, 384, 64}, Stretch{0, 0, 0}})
    {
        host->RunBlocks(stretch.blocks);
        const std::vector<std::vector<double>> taken = host->TakeCapturedSignals(box);
        ASSERT_EQ(taken.size(), 2u);
        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ(taken[c].size(), stretch.length) << stretch.blocks << " blocks";
            for (size_t i = 0; i < stretch.length; ++i)
                ASSERT_EQ(taken[c][i], static_cast<double>(stretch.first + i + c + 1)) << stretch.blocks << " at " << i;
        }
    }
}

TEST_F(MaxSdkDsp, MultichannelOutletsAskTheObjectForTheirChannels)
{
    t_object* box = create("@mc 1 @channels 4");
    host->ConnectSource(box, 0, ramp(2, 64));
    host->CaptureSignals(box, 64);
    host->StartDsp(44100.0, 64);
    EXPECT_NE(findLine("multichanneloutputs 0"), nullptr);
    EXPECT_EQ(findLine("multichanneloutputs 1"), nullptr); // the dump outlet carries messages
    // The outlet counts as 1 although it carries four channels; their number is asked for
    // separately below.
    EXPECT_NE(findLine("dsp64 44100 64 inputs 2 counts 1 1"), nullptr);
    ASSERT_EQ(host->GetNumSignalOutputChannels(box), 4);
    host->RunBlocks(1);
    const std::vector<double> last = host->GetCapturedSignal(box, 3);
    ASSERT_EQ(last.size(), 64u);
    EXPECT_EQ(last[10], 10.0 + 4.0);
}

TEST_F(MaxSdkDsp, PerformRunsOnTheAudioThreadAndTheRoomFeedsTheInletOneBlockLater)
{
    t_object* box = create("@channels 2");
    std::vector<maxsim::Room::Speaker> speakers(2);
    speakers[0].direct = {100.0, 1.0};
    speakers[1].direct = {37.0, 1.0};
    host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
    host->SendText(box, "offset 0");
    host->StartDsp(44100.0, 64);
    host->SendText(box, "/impulse 1");
    host->RunBlocks(10);
    EXPECT_EQ(host->GetBlocksRun(), 10u);
    const maxsim::ConsoleLine* arrival = findLine("impulse arrived after 101 samples"); // 37 + one block of 64
    ASSERT_NE(arrival, nullptr);
    EXPECT_EQ(arrival->thread, ThreadRole::audio);

    host->SendText(box, "/inspect");
    // The reply is the last message but one. at() throws if there are fewer than two messages,
    // when the index would have wrapped around.
    EXPECT_EQ(host->GetOutletMessages(box).at(host->GetOutletMessages(box).size() - 2).ToText(),
              "/inspect maxsim.probe~ channels long -1 dumpout on 44100 64");
}

TEST_F(MaxSdkDsp, FreeRunningStopsAtItsLimitOrWhenAsked)
{
    create("");
    host->StartDsp(44100.0, 64);
    host->StartFreeRunning(50);
    while (host->IsFreeRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(host->GetBlocksRun(), 50u);
    host->RunBlocks(5);
    // The counter goes on from the free run's 50 blocks, whichever way the blocks are run.
    EXPECT_EQ(host->GetBlocksRun(), 55u);

    host->StartFreeRunning();
    while (host->GetBlocksRun() < 200)
        std::this_thread::yield();
    host->StopFreeRunning();
    // Read after StopFreeRunning has returned: from then on no further block may run, and the
    // pause gives a late one time to show up.
    const uint64_t stopped = host->GetBlocksRun();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(host->GetBlocksRun(), stopped);
}

TEST_F(MaxSdkDsp, FreeingAnObjectWaitsForItsPerformRoutine)
{
    // The probe's free routine releases the memory its perform routine uses; a slow perform is
    // almost always running when free comes. Under a sanitizer a perform routine running on freed
    // memory fails this test.
    for (int round = 0; round < 20; ++round)
    {
        t_object* kept = create("@channels 2");
        t_object* freed = create("@channels 8");
        host->SendText(freed, "/slow 200");
        host->ConnectSource(freed, 0, ramp(1, 4096));
        host->StartDsp(44100.0, 64);
        host->StartFreeRunning();
        const uint64_t start = host->GetBlocksRun();
        // Three blocks make sure that the audio thread is running both objects before one of them
        // is freed.
        while (host->GetBlocksRun() < start + 3)
            std::this_thread::yield();
        host->FreeBox(freed);
        const uint64_t afterFree = host->GetBlocksRun();
        // The audio must go on with the object that is left. If freeing stopped it for good, this
        // loop would not end.
        while (host->GetBlocksRun() < afterFree + 3)
            std::this_thread::yield();
        host->StopDsp();
        host->FreeBox(kept);
    }
    SUCCEED();
}
