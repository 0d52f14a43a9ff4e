// The host's wait for the objects' work: with Settings::waitForWork no audio block runs while an
// object reports work that its audio handed over (the probe's "/work"), and stops and the limit
// end a wait; the descriptions of their runs that the host's reports ask for.

#include "MaxSdkProbeFixture.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

class MaxSdkWorkWait : public MaxSdkProbeFixture
{
protected:
    void start(bool waitForWork, double limit = 60.0)
    {
        maxsim::Host::Settings settings;
        settings.waitForWork = waitForWork;
        settings.workWaitLimit = limit;
        host.reset();
        host = std::make_unique<maxsim::Host>(settings);
        host->LoadModule(MAXSDK_PROBE_MODULE);
    }

    /** The blocks the probe ran while its work was reported. */
    long blocksDuringWork(t_object* box)
    {
        host->SendText(box, "/workblocks");
        const maxsim::OutletMessage answer = host->GetOutletMessages(box).back();
        EXPECT_EQ(answer.selector, "/workblocks");
        return answer.atoms.empty() ? -1 : static_cast<long>(answer.atoms[0].l);
    }

    /** Waits (at most 30 s) until the condition holds. */
    static bool waitUntil(const std::function<bool()>& condition)
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
        while (!condition() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return condition();
    }

    static double secondsSince(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};
} // namespace

TEST_F(MaxSdkWorkWait, NoBlockRunsWhileAnObjectReportsWorkAndTheAudioGoesOnWhenItEnds)
{
    for (const bool wait : {true, false})
    {
        SCOPED_TRACE(wait ? "waiting for work" : "free-running");
        start(wait);
        t_object* box = create("@channels 2");
        t_object* idle = create("@channels 1"); // registered too, never working
        host->StartDsp(44100.0, 64);

        // Through RunBlocks: the first block hands the work over, the others wait for its end.
        host->SendText(box, "/work 200");
        const Clock::time_point before = Clock::now();
        host->RunBlocks(4);
        EXPECT_EQ(host->GetBlocksRun(), 4u);
        if (wait)
        {
            EXPECT_GE(secondsSince(before), 0.2);
            EXPECT_EQ(blocksDuringWork(box), 0);
            EXPECT_EQ(host->GetWorkWaits(), 1u);
        }
        else
        {
            EXPECT_GT(blocksDuringWork(box), 0);
            EXPECT_EQ(host->GetWorkWaits(), 0u);
        }

        // Free-running, several times over: the audio goes on after each piece of work. The work
        // lasts until it is seen (a wait, or blocks run during it) and is then ended: work of a
        // fixed time could end before the host looks if its audio thread is not run meanwhile.
        host->StartFreeRunning();
        for (int round = 0; round < 5; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            const uint64_t blocks = host->GetBlocksRun();
            const uint64_t waits = host->GetWorkWaits();
            host->SendText(box, "/work -1");
            ASSERT_TRUE(waitUntil([&] {
                return wait ? host->GetWorkWaits() > waits : host->GetBlocksRun() > blocks + 100;
            }));
            host->SendText(box, "/work 0");
            const uint64_t ended = host->GetBlocksRun();
            ASSERT_TRUE(waitUntil([&] { return host->GetBlocksRun() > ended + 100; }));
        }
        host->StopFreeRunning();
        if (wait)
        {
            EXPECT_EQ(blocksDuringWork(box), 0);
            EXPECT_EQ(host->GetWorkWaits(), 6u);
        }
        else
            EXPECT_GT(blocksDuringWork(box), 10);
        EXPECT_EQ(blocksDuringWork(idle), 0);
        EXPECT_EQ(host->GetWorkWaitsAtLimit(), 0u);

        // A freed object is asked no more: its work without end holds the audio until then.
        const uint64_t waits = host->GetWorkWaits();
        host->SendText(box, "/work -1");
        host->StartFreeRunning();
        ASSERT_TRUE(waitUntil([&] { return !wait || host->GetWorkWaits() > waits; }));
        host->FreeBox(box);
        const uint64_t freed = host->GetBlocksRun();
        ASSERT_TRUE(waitUntil([&] { return host->GetBlocksRun() > freed + 100; }));
        host->StopFreeRunning();
        EXPECT_EQ(host->GetWorkWaitsAtLimit(), 0u);
    }
}

TEST_F(MaxSdkWorkWait, StopsEndAWaitAtOnce)
{
    // A wait that a stop did not end would last until its limit and be counted.
    const double limit = 30.0;
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"StopFreeRunning", [this] { host->StopFreeRunning(); }},
        {"StopDsp", [this] { host->StopDsp(); }},
        {"the host's end", [this] { host.reset(); }},
    };
    for (const auto& stop : stops)
    {
        SCOPED_TRACE(stop.first);
        start(true, limit);
        t_object* box = create();
        host->StartDsp(48000.0, 32);
        host->SendText(box, "/work -1"); // without end
        host->StartFreeRunning();
        ASSERT_TRUE(waitUntil([&] { return host->GetWorkWaits() == 1; }));
        const Clock::time_point before = Clock::now();
        stop.second();
        EXPECT_LT(secondsSince(before), limit / 2);
        if (host == nullptr)
            continue;
        EXPECT_EQ(host->GetWorkWaitsAtLimit(), 0u);
        EXPECT_EQ(host->GetBlocksRun(), 1u);
        EXPECT_FALSE(host->IsFreeRunning());
    }
}

TEST_F(MaxSdkWorkWait, AWaitThatNeverEndsEndsAtItsLimitAndIsCounted)
{
    start(true, 0.05);
    t_object* box = create();
    host->StartDsp(44100.0, 64);
    host->SendText(box, "/work -1");
    const Clock::time_point before = Clock::now();
    host->StartFreeRunning(3);
    EXPECT_TRUE(waitUntil([&] { return !host->IsFreeRunning(); })) << "a wait without limit";
    host->StopFreeRunning();
    EXPECT_GE(secondsSince(before), 3 * 0.05);
    EXPECT_EQ(host->GetBlocksRun(), 3u);
    EXPECT_EQ(host->GetWorkWaits(), 3u);
    EXPECT_EQ(host->GetWorkWaitsAtLimit(), 3u);
    EXPECT_EQ(blocksDuringWork(box), 2);

    // Once the work ends, the audio runs without waiting.
    host->SendText(box, "/work 0");
    host->RunBlocks(5);
    EXPECT_EQ(host->GetWorkWaits(), 3u);
    EXPECT_EQ(host->GetWorkWaitsAtLimit(), 3u);

    maxsim::Host::Settings invalid;
    invalid.workWaitLimit = -1.0;
    host.reset();
    EXPECT_THROW(maxsim::Host{invalid}, std::invalid_argument);
}

TEST_F(MaxSdkWorkWait, AFunctionIsAddedOnceAndNeverAskedOnceRemoved)
{
    struct Asked
    {
        int calls = 0;
        int working = 3; // calls that answer work
    } asked;
    const method_audiowork function = [](void* context) -> long {
        auto& a = *static_cast<Asked*>(context);
        return ++a.calls <= a.working ? 1 : 0;
    };
    start(true);
    create(); // its function answers 0, asked first
    host->StartDsp(44100.0, 64);
    maxsim_audio_addwork(function, &asked);
    maxsim_audio_addwork(function, &asked); // once per function and context
    maxsim_audio_addwork(nullptr, &asked);
    host->RunBlocks(1);
    EXPECT_EQ(asked.calls, 4); // work after the block and at two polls, then none
    EXPECT_EQ(host->GetWorkWaits(), 1u);

    maxsim_audio_removework(function, &asked);
    maxsim_audio_removework(function, &asked); // not there: nothing
    host->RunBlocks(3);
    EXPECT_EQ(asked.calls, 4);
}

TEST_F(MaxSdkWorkWait, DescriptionsOfTheRunsComeInOrderWithTheirClassUntilRemoved)
{
    start(false);
    t_object* box = create();
    EXPECT_EQ(host->DescribeRuns(), std::vector<std::string>{"maxsim.probe~: work none, 0 blocks during work"});

    // A context that is no box gives its text alone; line feeds become blanks.
    struct Text
    {
        int calls = 0;
    } asked;
    const method_describerun function = [](void* context, char* text, long size) {
        ++static_cast<Text*>(context)->calls;
        std::snprintf(text, static_cast<size_t>(size), "two\nlines");
    };
    maxsim_run_adddescription(function, &asked);
    maxsim_run_adddescription(function, &asked); // once per function and context
    maxsim_run_adddescription(nullptr, &asked);
    host->StartDsp(44100.0, 64);
    host->SendText(box, "/work -1");
    host->RunBlocks(3);
    EXPECT_EQ(host->DescribeRuns(),
              (std::vector<std::string>{"maxsim.probe~: work under way, 2 blocks during work", "two lines"}));
    EXPECT_EQ(asked.calls, 1);

    maxsim_run_removedescription(function, &asked);
    maxsim_run_removedescription(function, &asked); // not there: nothing
    host->FreeBox(box);
    EXPECT_TRUE(host->DescribeRuns().empty());
    EXPECT_EQ(asked.calls, 1);
}
