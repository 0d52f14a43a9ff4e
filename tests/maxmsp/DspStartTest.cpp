// When the probe object follows the host's audio: from "dsp64" on, whatever the host says with
// "dspstate", and from its creation when the audio already runs.

#include "LockCalls.h"
#include "MspGenericMethods.h"
#include "ProbeObject.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using maxsim::ConsoleKind;

namespace
{
using DspStart = ProbeHostFixture;
} // namespace

TEST_F(DspStart, FromDsp64OnTheRateIsTheHostsBeforeItTellsTheAudioRuns)
{
    // A host that calls "dsp64" and has not set its audio state yet (the chain is compiled
    // first): a message is handled at once, and its rate row is refused.
    t_object* box = makeProbe();
    std::vector<short> counts = {1, 1, 1};
    maxmsp::msp_dsp_method<ProbeProcessor>(box, nullptr, counts.data(), 48000.0, 64, 0);
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/dsp/samplerate 96000");
    EXPECT_EQ(consoleTexts(ConsoleKind::error, before),
              (std::vector<std::string>{"error occurred: the sample rate follows the host while its audio runs (48000 Hz) "}));
    EXPECT_EQ(ProbeOf(box).GetSamplerate(), 48000.0);
}

TEST_F(DspStart, AMessageThatTakesTheStateLockAsDsp64LetsItGoFindsTheAudioRunning)
{
    // "dsp64" configures the processor and marks the host's audio as running under the
    // processor's state lock: a rate row sent on the scheduler thread the moment "dsp64" lets the
    // lock go (the main thread held there until the message is handled) is refused.
    t_object* box = makeProbe();
    std::vector<short> counts = {1, 1, 1};
    const uint64_t before = host->GetSequence();
    bool sent = false;
    {
        const kel_test::AfterRelease gate(&ProbeOf(box).GetStateLock(), [&] {
            std::thread scheduler(
                [&] { host->SendText(box, "/dsp/samplerate 96000", maxsim::ThreadRole::scheduler); });
            scheduler.join();
        });
        maxmsp::msp_dsp_method<ProbeProcessor>(box, nullptr, counts.data(), 48000.0, 64, 0);
        sent = gate.HasRun();
    }
    ASSERT_TRUE(sent);
    EXPECT_EQ(consoleTexts(ConsoleKind::error, before),
              (std::vector<std::string>{"error occurred: the sample rate follows the host while its audio runs (48000 Hz) "}));
    EXPECT_EQ(ProbeOf(box).GetSamplerate(), 48000.0);
}

TEST_F(DspStart, AnObjectMadeWhileTheAudioRunsHandlesWhatItQueuedWhenTheAudioStops)
{
    host->StartDsp(44100.0, 64);
    t_object* box = makeProbe();
    // Queued: the audio runs, though not through this object yet.
    host->SendText(box, "/dsp/samplerate 96000");
    EXPECT_EQ(ProbeOf(box).GetSamplerate(), 44100.0);
    host->StopDsp();
    EXPECT_EQ(ProbeOf(box).GetSamplerate(), 96000.0);
    EXPECT_TRUE(consoleTexts(ConsoleKind::error).empty());
}
