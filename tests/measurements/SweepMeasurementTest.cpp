#include "AllocationCount.h"
#include "LockCalls.h"
#include "SemaphoreCalls.h"
#include "MeasurementProbes.h"
#include "ShortMeasurement.h"
#include "SimulatedLoop.h"
#include "TestSupport.h"

#include "measurements/VornSweepMeasurement.h"

#include "common/KelException.h"
#include "files/KelFile.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelStringArray.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

using measurement_test::ConsoleProbe;
using measurement_test::DeconvolutionProbe;
using measurement_test::HeldListener;
using measurement_test::Message;
using measurement_test::ObserverProbe;
using measurement_test::ShortMeasurement;
using measurement_test::SimulatedLoop;
using measurement_test::WaitUntil;

namespace
{
bool IsFolder(const kel::String& path)
{
    struct stat info;
    return ::stat(path.GetChars(), &info) == 0 && S_ISDIR(info.st_mode);
}

kel::String InHome(const char* relative)
{
    return kel::File::GetUserHomeDirectoryAsString() << "/" << relative;
}

std::string ExceptionText(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const kel::Exception& e)
    {
        return e.what();
    }
    return "(none)";
}

bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}
} // namespace

//==============================================================================
// The sequence.

TEST(SweepMeasurementSequence, DefaultsAndLimits)
{
    Vorn::SweepMeasurement m(1, 250);
    EXPECT_EQ(m.GetSequenceOrder(), 16u);
    EXPECT_EQ(m.GetSweepLength(), 65536u);
    EXPECT_EQ(m.GetPause(), 65536u);
    EXPECT_EQ(m.GetNumCycles(), 1u);
    EXPECT_EQ(m.GetMaxBlockSize(), 512u);
    EXPECT_EQ(m.GetSequenceLength(), 131584u);
    EXPECT_EQ(m.GetRecorder().GetNumSamplesRecorded(), 131584u);
    EXPECT_EQ(m.GetDeconvolver().GetImpulseResponses().GetNumSamples(), 65536u);
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().t1, 65536.0 / 44100.0);
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().f0, 0.0);
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().f1, 22050.0);
    EXPECT_FALSE(m.GetGenerator().IsPlaying());
    EXPECT_FALSE(m.IsBusy());

    struct Order
    {
        unsigned int given, order, L, P;
    };
    for (const Order& o : {Order{0, 8, 256, 256}, Order{30, 23, 8388608, 5760000}, Order{12, 12, 4096, 4096}})
    {
        m.SetSequenceOrder(o.given);
        EXPECT_EQ(m.GetSequenceOrder(), o.order);
        EXPECT_EQ(m.GetSweepLength(), o.L);
        EXPECT_EQ(m.GetGenerator().GetLength(), o.L);
        EXPECT_EQ(m.GetPause(), o.P);
        EXPECT_EQ(m.GetDeconvolver().GetImpulseResponses().GetNumSamples(), std::min(o.L, o.P));
    }

    m.SetNumCycles(0);
    EXPECT_EQ(m.GetNumCycles(), 1u);
    m.SetNumCycles(25);
    EXPECT_EQ(m.GetNumCycles(), 10u);
    EXPECT_EQ(m.GetGenerator().GetCycles(), 10u);

    // C = 3, L = P = 256, B = 64: (256 + 256) x 3 + 64 samples per channel.
    m.SetSequenceOrder(8);
    m.SetNumCycles(3);
    m.Configure(44100.0, 64, false);
    EXPECT_EQ(m.GetRecorder().GetNumSamplesRecorded(), 1600u);
}

TEST(SweepMeasurementSequence, PlaysTheSweepOnceAndRecordsOneBlockMore)
{
    ShortMeasurement s(64, 10);
    s.m->StartMeasurement();
    EXPECT_TRUE(s.m->IsBusy());
    ASSERT_TRUE(s.RecordUntilFinished());
    // (1024 + 1024) x 1 + 64 samples: the recording ends in block 33.
    EXPECT_EQ(s.loop.GetTime(), 2112u);
    ASSERT_TRUE(s.WaitIdle());
    ASSERT_EQ(s.probe.NumCalls(), 1u);
    EXPECT_EQ(s.probe.Calls()[0][0], 10u - 1);

    const std::vector<float>& out = s.loop.GetOutput(0);
    const kel::Vector<double>& sweep = s.m->GetGenerator().GetSweepSamples();
    ASSERT_EQ(sweep.Size(), 1024u);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(out[i], static_cast<float>(sweep[i])) << i;
    EXPECT_TRUE(std::all_of(out.begin() + 1024, out.end(), [](float v) { return v == 0.0f; }));

    // The output stays silent afterwards.
    s.loop.RunBlock(*s.m);
    EXPECT_TRUE(std::all_of(out.end() - 64, out.end(), [](float v) { return v == 0.0f; }));
}

TEST(SweepMeasurementSequence, NoAllocationInTheRecordingBlocks)
{
    ShortMeasurement s(64, 12);
    s.m->StartMeasurement();
    kel::AudioBuffer<float> out(1, 64);
    const kel::AudioBuffer<float> in(1, 64);
    s.m->Process(out, in); // the start block
    s.m->Process(out, in);
    const long start = kel_test::AllocationsOfThisThread();
    for (int i = 0; i < 50; ++i)
        s.m->Process(out, in);
    EXPECT_EQ(kel_test::AllocationsOfThisThread(), start);
    EXPECT_TRUE(s.m->IsMeasuring());
}

TEST(SweepMeasurementSequence, AnOrderSetBeforeTheAudioStartsIsMadeOnceAtTheHostsRate)
{
    for (const double rate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        Vorn::SweepMeasurement m(1, 250);
        const Vorn::SweepGenerator& g = m.GetGenerator();
        const uint64_t made = g.GetSweepGeneration();
        m.SetSequenceOrder(14);
        EXPECT_EQ(g.GetSweepGeneration(), made);
        // The audio starts, as the host's DSP start does it: the rate makes nothing, the audio
        // starting makes the sweep.
        m.Configure(rate, 512, true);
        EXPECT_EQ(g.GetSweepGeneration(), made);
        m.SetHostAudioRunning(true);
        EXPECT_EQ(g.GetSweepGeneration(), made + 1);
        EXPECT_FALSE(g.IsSweepOutOfDate());
        // Nothing changes: nothing is made again.
        m.Configure(rate, 512, true);
        m.SetHostAudioRunning(true);
        m.SetSequenceOrder(14);
        EXPECT_EQ(g.GetSweepGeneration(), made + 1);
        EXPECT_EQ(g.GetSweep().t1, 16384.0 / rate);

        // The samples of a generator given the same sweep at that rate directly.
        Vorn::SweepGenerator direct;
        direct.Configure(rate, 512, true);
        direct.SetMethod(Vorn::Sweep::Method::logarithmic);
        direct.SetWaveform(true);
        direct.SetPhi(0.0);
        direct.SetF0(0.0);
        direct.SetF1(22050.0);
        direct.SetLength(16384);
        direct.SetT1(16384.0 / rate);
        direct.UpdateNow();
        EXPECT_EQ(g.GetSweepSamples(), direct.GetSweepSamples());

        // A start plays what was made.
        m.StartMeasurement();
        kel::AudioBuffer<float> out(1, 512);
        const kel::AudioBuffer<float> in(1, 512);
        m.Process(out, in);
        EXPECT_EQ(g.GetSweepGeneration(), made + 1);
        EXPECT_EQ(out.GetReadPointer(0)[100], static_cast<float>(direct.GetSweepSamples()[100]));
        m.InterruptMeasurement();
        m.Process(out, in);
    }
}

namespace
{
/** The same sweep and inverse samples, bit for bit. */
void ExpectTheSameSweepAndInverse(const Vorn::SweepGenerator& g, const Vorn::SweepGenerator& d)
{
    ASSERT_EQ(g.GetSweepSamples().Size(), d.GetSweepSamples().Size());
    ASSERT_EQ(g.GetInverseSamples().Size(), d.GetInverseSamples().Size());
    EXPECT_EQ(0, std::memcmp(g.GetSweepSamples().Data(), d.GetSweepSamples().Data(),
                             d.GetSweepSamples().Size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(g.GetInverseSamples().Data(), d.GetInverseSamples().Data(),
                             d.GetInverseSamples().Size() * sizeof(double)));
}

/** The sweep and inverse that a generator given the measurement's settings makes at once. */
void ExpectTheSweepOfOrder(const Vorn::SweepGenerator& g, unsigned int order)
{
    Vorn::SweepGenerator direct;
    direct.Configure(g.GetSamplerate(), 512, true);
    direct.SetMethod(Vorn::Sweep::Method::logarithmic);
    direct.SetWaveform(true);
    direct.SetPhi(0.0);
    direct.SetF0(0.0);
    direct.SetF1(22050.0);
    direct.SetLength(1u << order);
    direct.SetT1(static_cast<double>(1u << order) / g.GetSamplerate());
    direct.UpdateNow();
    ExpectTheSameSweepAndInverse(g, direct);
}

/** The recording holds (L + P) x C + B samples per input, the responses min(L, P), all zeros. */
void ExpectTheBuffersOfTheSequence(const Vorn::SweepMeasurement& m)
{
    const unsigned long period = static_cast<unsigned long>(m.GetSweepLength()) + m.GetPause();
    EXPECT_EQ(m.GetRecorder().GetNumChannels(), m.GetNumInputs());
    EXPECT_EQ(m.GetRecorder().GetNumSamplesRecorded(), period * m.GetNumCycles() + m.GetMaxBlockSize());
    const kel::AudioBuffer<float>& responses = m.GetDeconvolver().GetImpulseResponses();
    EXPECT_EQ(responses.GetNumChannels(), m.GetNumInputs());
    EXPECT_EQ(responses.GetNumSamples(), std::min(m.GetSweepLength(), m.GetPause()));
}

/**
    A measurement (1 input, 44100 Hz, blocks of 64, order 11) while the host's audio runs, its
    sweep made. A recall is queued as a preset or snapshot recall queues it, and every block from
    the one that applies it until the sweep and the buffers are those of the new settings is
    counted: allocations and locks, and (past the recall's block, which frees the messages it
    drained) deallocations.
*/
struct RunningMeasurement
{
    RunningMeasurement()
    {
        measurement_test::StartLibraryAsTheObjectDoes();
        m.Configure(44100.0, 64, true);
        m.SetSequenceOrder(11);
        // The audio starting makes the sweep; its inverse as a first deconvolution makes it.
        m.SetHostAudioRunning(true);
        m.GetGenerator().UpdateNow();
        EXPECT_TRUE(RunUntilUpToDate(false));
        allocations = 0;
        locks = 0;
    }

    void Recall(const kel::OscBundle& recall)
    {
        ASSERT_TRUE(m.ProcessOsc(recall, kel::MessageFlag(0), true));
        const long a = kel_test::AllocationsOfThisThread();
        const long l = kel_test::LocksOfThisThread();
        const long p = kel_test::SemaphorePostsOfThisThread();
        m.Perform(out, in);
        allocations += kel_test::AllocationsOfThisThread() - a;
        locks += kel_test::LocksOfThisThread() - l;
        posts += kel_test::SemaphorePostsOfThisThread() - p;
    }

    /** Each recall in a block of its own. */
    void RecallEach(const std::vector<std::vector<kel::OscMessage>>& recalls)
    {
        for (const std::vector<kel::OscMessage>& recall : recalls)
        {
            kel::OscBundle bundle;
            for (const kel::OscMessage& message : recall)
                bundle.Add(message);
            Recall(bundle);
        }
    }

    bool IsUpToDate() const
    {
        const unsigned long period = static_cast<unsigned long>(m.GetSweepLength()) + m.GetPause();
        const kel::AudioBuffer<float>& responses = m.GetDeconvolver().GetImpulseResponses();
        return !g.IsSweepOutOfDate()
               && m.GetRecorder().GetNumSamplesRecorded() == period * m.GetNumCycles() + m.GetMaxBlockSize()
               && responses.GetNumSamples() == std::min(m.GetSweepLength(), m.GetPause())
               && m.GetRecorder().GetNumChannels() == m.GetNumInputs() && responses.GetNumChannels() == m.GetNumInputs();
    }

    /** Blocks until up to date (and, with start, the measurement plays); false after 30 s. */
    bool RunUntilUpToDate(bool start)
    {
        return WaitUntil(
            [&] {
                RunBlock();
                return IsUpToDate() && (!start || m.IsMeasuring());
            },
            30.0);
    }

    /** One block, counted and traced. */
    void RunBlock()
    {
        const long a = kel_test::AllocationsOfThisThread();
        const long d = kel_test::DeallocationsOfThisThread();
        const long l = kel_test::LocksOfThisThread();
        const long p = kel_test::SemaphorePostsOfThisThread();
        const unsigned long before = m.GetRecorder().GetNumSamplesRecorded();
        m.Perform(out, in);
        allocations += kel_test::AllocationsOfThisThread() - a;
        deallocations += kel_test::DeallocationsOfThisThread() - d;
        locks += kel_test::LocksOfThisThread() - l;
        const unsigned long recording = m.GetRecorder().GetNumSamplesRecorded();
        posts += kel_test::SemaphorePostsOfThisThread() - p;
        if (recording != before)
            takeOverPosts += kel_test::SemaphorePostsOfThisThread() - p;
        if (recordingSizes.empty() || recordingSizes.back() != recording)
            recordingSizes.push_back(recording);
        const unsigned int channels = m.GetRecorder().GetNumChannels();
        if (recordingChannels.empty() || recordingChannels.back() != channels)
            recordingChannels.push_back(channels);
        startedBeforeTheSequence = startedBeforeTheSequence || (m.IsMeasuring() && !IsUpToDate());
    }

    /** RunUntilUpToDate, then every block counted neither allocated, nor locked, nor freed (past
        the recall's), and no measurement started before the sequence was up to date. */
    bool RunUntilUpToDateWithoutAllocatingOrLocking(bool start)
    {
        const bool upToDate = RunUntilUpToDate(start);
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(deallocations, 0);
        EXPECT_EQ(locks, 0);
        EXPECT_FALSE(startedBeforeTheSequence);
        return upToDate;
    }

    Vorn::SweepMeasurement m{1, 250};
    const Vorn::SweepGenerator& g = m.GetGenerator();
    kel::AudioBuffer<float> out{1, 64};
    const kel::AudioBuffer<float> in{1, 64};
    long allocations = 0;
    long deallocations = 0;
    long locks = 0;
    /** The wake-ups of the worker posted by the blocks, and by those that took new buffers over. */
    long posts = 0;
    long takeOverPosts = 0;
    bool startedBeforeTheSequence = false;
    /** The recorder's lengths and channel counts after each block, without repeats. */
    std::vector<unsigned long> recordingSizes;
    std::vector<unsigned int> recordingChannels;
    /** For a measurement afterwards. */
    SimulatedLoop loop{1, 64};
    DeconvolutionProbe probe;
};

/** The messages of the recalls, for a trace. */
std::string TextOf(const std::vector<std::vector<kel::OscMessage>>& recalls)
{
    std::string text;
    for (const std::vector<kel::OscMessage>& recall : recalls)
        for (const kel::OscMessage& message : recall)
            text += message.ToString().GetChars() + std::string(" ");
    return text;
}

/** The messages of the recalls handled at once, as with the host's audio stopped; false when one is refused. */
bool HandleAtOnce(Vorn::SweepMeasurement& m, const std::vector<std::vector<kel::OscMessage>>& recalls)
{
    for (const std::vector<kel::OscMessage>& recall : recalls)
        for (const kel::OscMessage& message : recall)
            if (!m.ProcessMessage(message, kel::MessageFlag()))
                return false;
    return true;
}
} // namespace

TEST(SweepMeasurementSequence, AnOrderRecalledWhileTheAudioRunsIsMadeOnTheThreadAndTakenWithoutWaiting)
{
    // Each row: the orders recalled in successive blocks (the later ones while the first is
    // being made), and whether a start is asked for with them.
    struct Row
    {
        std::vector<unsigned int> orders;
        bool start;
    };
    const Row rows[] = {{{12}, false}, {{12}, true}, {{13, 12}, false}, {{12, 14}, true}, {{11}, true},
                        {{9}, false},  {{12, 11}, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.orders.size()) + " recalls, order " + std::to_string(row.orders.back())
                     + (row.start ? " with a start" : ""));
        RunningMeasurement r;
        const Vorn::SweepGenerator& g = r.g;
        const kel::Vector<double> previous = g.GetSweepSamples();
        const uint64_t made = g.GetSweepGeneration();
        const uint64_t inverseMade = g.GetInverseGeneration();
        const unsigned long previousRecording = r.m.GetRecorder().GetNumSamplesRecorded();

        for (unsigned int order : row.orders)
        {
            kel::OscBundle recall;
            recall.AddNewMessage("/sweep/order", static_cast<int>(order));
            recall.AddNewMessage("/options/basename", "recalled");
            r.Recall(recall);
        }
        if (row.start)
            r.m.StartMeasurement();
        const bool changed = row.orders.back() != 11;
        if (changed)
        {
            // The previous sweep and buffers stay in use; nothing is made on this thread.
            EXPECT_EQ(g.GetSweepSamples(), previous);
            EXPECT_EQ(g.GetSweepGeneration(), made);
            EXPECT_EQ(r.m.GetRecorder().GetNumSamplesRecorded(), previousRecording);
        }

        // Every block from the recall's to the one that takes the sweep and the buffers into use
        // (and starts) neither allocates nor locks, nor frees the buffers taken out of use.
        r.recordingSizes.clear();
        ASSERT_TRUE(r.RunUntilUpToDateWithoutAllocatingOrLocking(row.start));
        EXPECT_EQ(r.m.GetSequenceOrder(), row.orders.back());
        EXPECT_EQ(g.GetLength(), 1u << row.orders.back());
        EXPECT_EQ(g.GetSweepGeneration(), made + (changed ? 1 : 0));
        // The deconvolution's kept filter follows the inverse's generation.
        EXPECT_EQ(g.GetInverseGeneration() != inverseMade, changed);
        ExpectTheSweepOfOrder(g, row.orders.back());
        ExpectTheBuffersOfTheSequence(r.m);
        // Buffers made for an order recalled over are never taken.
        for (const unsigned long size : r.recordingSizes)
            EXPECT_TRUE(size == previousRecording || size == r.m.GetRecorder().GetNumSamplesRecorded()) << size;
        if (row.start)
        {
            // The start plays the sweep just taken.
            EXPECT_EQ(r.out.GetReadPointer(0)[10], static_cast<float>(g.GetSweepSamples()[10]));
            r.m.InterruptMeasurement();
            r.m.Perform(r.out, r.in);
        }
    }
}

TEST(SweepMeasurementSequence, TheBlockThatTakesOverARecallWithAStartWakesNoThread)
{
    // The buffers it takes out of use are freed on the thread when the recording's end wakes it;
    // a measurement stopped before its end leaves them to the next recall, which wakes the thread
    // for them before it asks for more. Nor does the block that applies a recall wake the thread:
    // the next one does.
    for (const bool stopped : {false, true})
    {
        SCOPED_TRACE(stopped ? "stopped" : "recorded");
        RunningMeasurement r;
        r.loop.ConnectAll(r.m);
        r.loop.SetPath(0, 64 + 10, 0.5);
        kel::OscBundle recall;
        recall.AddNewMessage("/sweep/order", 12);
        r.posts = 0;
        r.Recall(recall);
        EXPECT_EQ(r.posts, 0);
        r.m.StartMeasurement();
        ASSERT_TRUE(r.RunUntilUpToDateWithoutAllocatingOrLocking(true));
        EXPECT_EQ(r.takeOverPosts, 0);
        if (stopped)
        {
            r.m.InterruptMeasurement();
            r.RunBlock();
        }
        else
        {
            ASSERT_TRUE(r.loop.RunUntil(r.m, [&] { return !r.m.IsMeasuring(); }, 4000));
            ASSERT_TRUE(WaitUntil([&] { return !r.m.IsBusy(); }, 60.0));
        }
        for (const int order : {13, 11})
        {
            kel::OscBundle next;
            next.AddNewMessage("/sweep/order", order);
            r.posts = 0;
            r.Recall(next);
            EXPECT_EQ(r.posts, 0) << order;
            r.m.StartMeasurement();
            ASSERT_TRUE(r.RunUntilUpToDate(true)) << order;
            // One wake-up for the new preparation; after a stop, one more first for the buffers
            // that no recording's end freed.
            EXPECT_EQ(r.posts, !stopped && order == 13 ? 1 : 2) << order;
            ExpectTheSweepOfOrder(r.g, static_cast<unsigned int>(order));
            r.m.InterruptMeasurement();
            r.RunBlock();
        }
    }
}

TEST(SweepMeasurementSequence, SweepSettingsRecalledWhileTheAudioRunsAreMadeOnTheThreadUnlessUnchanged)
{
    // Each row: the recalls queued in successive blocks (the later ones while the first is being
    // made), whether the sweep is made again, whether a start is asked for with them, and whether
    // a measurement follows once all is taken. The measurement
    // starts with order 11, f0 0 Hz, f1 22050 Hz, the logarithmic sine, phase 0, gain 1, no fades,
    // P = L, one cycle.
    using Recall = std::vector<kel::OscMessage>;
    struct Row
    {
        std::vector<Recall> recalls;
        bool made;
        bool start;
        bool measure;
    };
    const Row rows[] = {
        {{{Message("/sweep/f0", 50.0)}}, true, false, false},
        {{{Message("/sweep/f1", 20000.0f)}}, true, false, true},
        {{{Message("/sweep/order", 12), Message("/sweep/f0", 50.0), Message("/sweep/f1", 20000.0)}}, true, true, false},
        {{{Message("/sweep/order", 12), Message("/sweep/f0", 50.0), Message("/sweep/f1", 20000.0)}}, true, false, true},
        {{{Message("/sweep/type", "linear")}}, true, false, false},
        {{{Message("/sweep/phi", 90.0)}}, true, false, false},
        {{{Message("/sweep/gain", 0.5)}}, true, false, false},
        {{{Message("/sweep/fadein", 100)}}, true, false, false},
        {{{Message("/sweep/fadeout", 100)}}, true, false, true},
        {{{Message("/sweep/waveform", "cosine")}}, true, true, false},
        // The buffers only.
        {{{Message("/sweep/pause", 100)}}, false, true, false},
        {{{Message("/sweep/pause", 100)}}, false, false, true},
        {{{Message("/sweep/cycles", 3)}}, false, true, false},
        {{{Message("/sweep/cycles", 3)}}, false, false, true},
        // Values equal to the current ones, as a recall of the same state sends them.
        {{{Message("/sweep/f0", 0.0), Message("/sweep/f1", 22050.0f), Message("/sweep/type", "logarithmic"),
           Message("/sweep/phi", 0.0f), Message("/sweep/gain", 1.0f), Message("/sweep/fadein", 0),
           Message("/sweep/fadeout", 0), Message("/sweep/waveform", "sine"), Message("/sweep/cycles", 1),
           Message("/sweep/order", 11), Message("/sweep/pause", 2048)}},
         false, true, false},
        {{{Message("/sweep/f1", 0)}, {Message("/sweep/f0", -3.0)}, {Message("/sweep/type", "log")}}, false, false, false},
        // Changed, then back while it is being made.
        {{{Message("/sweep/f0", 50.0)}, {Message("/sweep/f0", 0.0)}}, false, true, false},
        {{{Message("/sweep/f1", 20000.0)}, {Message("/sweep/f1", 21000.0)}}, true, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(TextOf(row.recalls));

        // The same messages handled at once, as with the host's audio stopped.
        ShortMeasurement direct(64, 11);
        ASSERT_TRUE(HandleAtOnce(*direct.m, row.recalls));
        direct.m->GetGenerator().UpdateNow();

        RunningMeasurement r;
        const Vorn::SweepGenerator& g = r.g;
        const uint64_t made = g.GetSweepGeneration();
        r.RecallEach(row.recalls);
        if (row.start)
            r.m.StartMeasurement();
        ASSERT_TRUE(r.RunUntilUpToDateWithoutAllocatingOrLocking(row.start));
        EXPECT_EQ(g.GetSweepGeneration(), made + (row.made ? 1 : 0));
        if (row.start)
        {
            r.m.InterruptMeasurement();
            r.m.Perform(r.out, r.in);
        }

        // Bit for bit what the direct path makes.
        const Vorn::SweepGenerator& d = direct.m->GetGenerator();
        EXPECT_TRUE(g.GetSweep().HasSameSettingsAs(d.GetSweep()));
        EXPECT_EQ(g.GetPause(), d.GetPause());
        EXPECT_EQ(g.GetCycles(), d.GetCycles());
        ExpectTheSameSweepAndInverse(g, d);
        ExpectTheBuffersOfTheSequence(r.m);
        EXPECT_EQ(r.m.GetRecorder().GetNumSamplesRecorded(), direct.m->GetRecorder().GetNumSamplesRecorded());
        EXPECT_EQ(r.m.GetDeconvolver().GetImpulseResponses().GetNumSamples(),
                  direct.m->GetDeconvolver().GetImpulseResponses().GetNumSamples());
        if (!row.measure)
            continue;

        // One measurement each through the same room: the same responses and arrivals.
        r.m.AddListener(&r.probe);
        r.loop.ConnectAll(r.m);
        r.loop.SetPath(0, 64 + 10, 0.5);
        r.m.StartMeasurement();
        ASSERT_TRUE(r.loop.RunUntil(r.m, [&] { return !r.m.IsMeasuring() && !r.m.IsStartPending(); }, 4000));
        ASSERT_TRUE(WaitUntil([&] { return !r.m.IsBusy(); }, 60.0));
        ASSERT_TRUE(direct.MeasureOnce());
        const kel::AudioBuffer<float>& responses = r.m.GetDeconvolver().GetImpulseResponses();
        const kel::AudioBuffer<float>& directResponses = direct.m->GetDeconvolver().GetImpulseResponses();
        ASSERT_EQ(responses.GetNumSamples(), directResponses.GetNumSamples());
        EXPECT_EQ(0, std::memcmp(responses.GetReadPointer(0), directResponses.GetReadPointer(0),
                                 responses.GetNumSamples() * sizeof(float)));
        EXPECT_EQ(r.m.GetDeconvolver().GetTimesOfArrival(), direct.m->GetDeconvolver().GetTimesOfArrival());
        EXPECT_NEAR(static_cast<double>(r.m.GetDeconvolver().GetTimesOfArrival()[0]), 10.0, 1.0);
        r.m.RemoveListener(&r.probe);
    }
}

namespace
{
/**
    Microphones that each hear the measurement's output after a whole number of samples (more
    than a block) and with a gain of their own, so that every channel records another signal.
*/
class DelayedMicrophones
{
public:
    DelayedMicrophones(unsigned int numChannels, unsigned int blockSize) : in(numChannels, blockSize), out(1, blockSize)
    {
    }

    static unsigned int DelayOf(unsigned int channel) { return 70 + 13 * channel; }
    static float GainOf(unsigned int channel) { return 0.5f / static_cast<float>(channel + 1); }

    void RunBlock(Vorn::SweepMeasurement& m)
    {
        const unsigned long n = in.GetNumSamples();
        for (unsigned int c = 0; c < in.GetNumChannels(); ++c)
            for (unsigned long s = 0; s < n; ++s)
            {
                const uint64_t t = played.size() + s;
                in.GetWritePointer(c)[s] = t >= DelayOf(c) ? GainOf(c) * played[t - DelayOf(c)] : 0.0f;
            }
        m.Perform(out, in);
        played.insert(played.end(), out.GetReadPointer(0), out.GetReadPointer(0) + n);
    }

    /** Starts, runs blocks until the recording is over and waits for the deconvolution to end. */
    bool MeasureOnce(Vorn::SweepMeasurement& m)
    {
        m.StartMeasurement();
        return WaitUntil(
                   [&] {
                       RunBlock(m);
                       return !m.IsMeasuring() && !m.IsStartPending();
                   },
                   30.0)
               && WaitUntil([&] { return !m.IsBusy(); }, 60.0);
    }

private:
    kel::AudioBuffer<float> in;
    kel::AudioBuffer<float> out;
    std::vector<float> played;
};

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

/** Every channel of the buffer, end to end. */
std::vector<float> SamplesOf(const kel::AudioBuffer<float>& buffer)
{
    std::vector<float> samples;
    for (unsigned int c = 0; c < buffer.GetNumChannels(); ++c)
        samples.insert(samples.end(), buffer.GetReadPointer(c), buffer.GetReadPointer(c) + buffer.GetNumSamples());
    return samples;
}

template <typename T>
std::vector<T> ValuesOf(const kel::Vector<T>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

/** One measurement each through the same microphones: the same bits recorded and deconvolved
    on every channel of the direct path's count, each with its own arrival. */
void ExpectTheSameMeasurement(Vorn::SweepMeasurement& m, Vorn::SweepMeasurement& direct)
{
    const unsigned int count = direct.GetNumInputs();
    DelayedMicrophones room(count, 64);
    DelayedMicrophones directRoom(count, 64);
    ASSERT_TRUE(room.MeasureOnce(m));
    ASSERT_TRUE(directRoom.MeasureOnce(direct));
    const Vorn::SweepDeconvolution& d = m.GetDeconvolver();
    const Vorn::SweepDeconvolution& dd = direct.GetDeconvolver();
    EXPECT_TRUE(SameBits(SamplesOf(m.GetRecorder().GetRecording()), SamplesOf(direct.GetRecorder().GetRecording())));
    ASSERT_EQ(d.GetImpulseResponses().GetNumChannels(), count);
    EXPECT_TRUE(SameBits(SamplesOf(d.GetImpulseResponses()), SamplesOf(dd.GetImpulseResponses())));
    EXPECT_EQ(d.GetTimesOfArrival(), dd.GetTimesOfArrival());
    EXPECT_TRUE(SameBits(ValuesOf(d.GetLevels().dynamic), ValuesOf(dd.GetLevels().dynamic)));
    EXPECT_TRUE(SameBits(ValuesOf(d.GetLevels().noiseLevel), ValuesOf(dd.GetLevels().noiseLevel)));
    EXPECT_TRUE(SameBits(ValuesOf(d.GetLevels().maximumLevel), ValuesOf(dd.GetLevels().maximumLevel)));
    ASSERT_EQ(d.GetTimesOfArrival().Size(), count);
    for (unsigned int c = 0; c < count; ++c)
        EXPECT_NEAR(static_cast<double>(d.GetTimesOfArrival()[c]), DelayedMicrophones::DelayOf(c) - 64.0, 1.0) << c;
}
} // namespace

TEST(SweepMeasurementSequence, AChannelCountRecalledWhileTheAudioRunsTakesItsBuffersWithoutWaitingAndMeasuresAsGiven)
{
    // Each row: the recalls queued in successive blocks (the later ones while the first is being
    // made), whether a start is asked for with them, whether the host restarts its audio before
    // the buffers are taken, and whether a measurement follows once all is taken. The
    // measurement starts with one input and order 11.
    using Recall = std::vector<kel::OscMessage>;
    struct Row
    {
        std::vector<Recall> recalls;
        bool start;
        bool restart;
        bool measure;
    };
    const Row rows[] = {
        {{{Message("/channel/number", 3)}}, false, false, true},
        {{{Message("/channel/number", 3)}}, true, false, false},
        {{{Message("/channel/number", 2)}, {Message("/channel/number", 4)}}, false, false, true},
        // Back to the count in use while the other is being made: nothing is taken.
        {{{Message("/channel/number", 3)}, {Message("/channel/number", 1)}}, true, false, false},
        {{{Message("/sweep/order", 12), Message("/channel/number", 3)}}, false, false, true},
        {{{Message("/sweep/pause", 100), Message("/channel/number", 2)}}, true, false, false},
        {{{Message("/channel/number", 0)}}, true, false, false},
        {{{Message("/channel/number", 3)}}, false, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE((row.restart ? "restarted: " : "") + TextOf(row.recalls));

        // The same messages handled at once, as with the host's audio stopped.
        ShortMeasurement direct(64, 11);
        ASSERT_TRUE(HandleAtOnce(*direct.m, row.recalls));
        const unsigned int count = direct.m->GetNumInputs();

        RunningMeasurement r;
        const unsigned long previousRecording = r.m.GetRecorder().GetNumSamplesRecorded();
        r.RecallEach(row.recalls);
        EXPECT_EQ(r.m.GetNumInputs(), count);
        // The buffers in use stay until those of the new count are taken.
        EXPECT_EQ(r.m.GetRecorder().GetNumChannels(), 1u);
        EXPECT_EQ(r.m.GetDeconvolver().GetImpulseResponses().GetNumChannels(), 1u);
        EXPECT_EQ(r.m.GetRecorder().GetNumSamplesRecorded(), previousRecording);
        if (row.restart)
        {
            r.m.SetHostAudioRunning(false);
            r.m.Configure(44100.0, 64, true);
            r.m.SetHostAudioRunning(true);
        }
        if (row.start)
            r.m.StartMeasurement();

        // Every block from the recall's to the one that takes the buffers (and starts) neither
        // allocates nor locks, nor frees the buffers taken out of use.
        ASSERT_TRUE(r.RunUntilUpToDateWithoutAllocatingOrLocking(row.start));
        ExpectTheBuffersOfTheSequence(r.m);
        EXPECT_EQ(r.m.GetRecorder().GetNumInputs(), count);
        EXPECT_EQ(r.m.GetDeconvolver().GetTimesOfArrival().Size(), count);
        // Buffers made for a count recalled over are never taken.
        for (const unsigned int channels : r.recordingChannels)
            EXPECT_TRUE(channels == 1 || channels == count) << channels;
        if (row.start)
        {
            r.m.InterruptMeasurement();
            r.m.Perform(r.out, r.in);
        }

        // Then the state of the direct path.
        EXPECT_EQ(r.m.GetSequenceOrder(), direct.m->GetSequenceOrder());
        EXPECT_EQ(r.m.GetPause(), direct.m->GetPause());
        EXPECT_EQ(r.m.GetRecorder().GetNumSamplesRecorded(), direct.m->GetRecorder().GetNumSamplesRecorded());
        EXPECT_EQ(r.m.GetRecorder().GetNumInputs(), direct.m->GetRecorder().GetNumInputs());
        if (!row.measure)
            continue;

        ExpectTheSameMeasurement(r.m, *direct.m);
    }
}

//==============================================================================
// Allocations that fail while the host's audio runs.

namespace
{
/** What a failing allocation hits first on the thread: the recording of the new sizes (the
    largest buffer), the sweep's samples, or (past them) the inverse's work. */
enum class Hit
{
    recording,
    sweep,
    inverse
};

/** The bytes of that allocation for the settings of m. */
std::size_t BytesOf(Hit hit, const Vorn::SweepMeasurement& m)
{
    switch (hit)
    {
        case Hit::recording:
            return sizeof(float) * m.GetNumInputs() * m.GetSequenceLength();
        case Hit::sweep:
            return sizeof(double) * m.GetSweepLength();
        case Hit::inverse:
            return 2 * sizeof(double) * m.GetSweepLength();
    }
    return 0;
}

/** The recall with the failures armed from the block that applies it until the failure count
    is spent and the preparation's round is over (the measurement up to date, or an error
    posted); false after 30 s. */
bool RecallWhileFailing(RunningMeasurement& r, const std::vector<kel::OscMessage>& recall, bool start,
                        long failures, std::size_t bytes, const ConsoleProbe& console, long& failed)
{
    const kel_test::FailingAllocations failing(failures, bytes);
    r.RecallEach({recall});
    if (start)
        r.m.StartMeasurement();
    const bool over = WaitUntil(
        [&] {
            r.RunBlock();
            return (r.IsUpToDate() && (!start || r.m.IsMeasuring())) || !console.Lines().empty();
        },
        30.0);
    failed = failing.NumFailed();
    return over;
}
} // namespace

TEST(SweepMeasurementAllocationFailures, WhatTheThreadCannotMakeIsMadeOnTheAudioThreadAndMeasuresAsUsual)
{
    // Each row: the recall, what the thread's one failing allocation hits, and whether a start is
    // asked for with it. The measurement starts with one input and order 11.
    struct Row
    {
        std::vector<kel::OscMessage> recall;
        Hit hit;
        bool start;
    };
    const Row rows[] = {
        {{Message("/channel/number", 3)}, Hit::recording, false},
        {{Message("/channel/number", 3)}, Hit::recording, true},
        {{Message("/sweep/pause", 4096), Message("/channel/number", 2)}, Hit::recording, false},
        {{Message("/sweep/f1", 20000.0)}, Hit::sweep, false},
        {{Message("/sweep/f1", 20000.0)}, Hit::sweep, true},
        {{Message("/sweep/order", 12)}, Hit::sweep, false},
        {{Message("/sweep/f0", 50.0)}, Hit::inverse, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(TextOf({row.recall}) + (row.start ? "with a start" : ""));

        // The same messages handled at once, as with the host's audio stopped.
        ShortMeasurement direct(64, 11);
        ASSERT_TRUE(HandleAtOnce(*direct.m, {row.recall}));

        ConsoleProbe console;
        RunningMeasurement r;
        r.m.AddMaxConsoleListener(&console);
        long failed = 0;
        ASSERT_TRUE(RecallWhileFailing(r, row.recall, row.start, 1, BytesOf(row.hit, *direct.m), console, failed));
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(console.Lines(), std::vector<std::string>());
        // Made on this thread in the block that took the failed preparation, not asked again.
        ASSERT_TRUE(r.IsUpToDate());
        EXPECT_GT(r.allocations, 0);
        ExpectTheBuffersOfTheSequence(r.m);
        if (row.start)
        {
            EXPECT_TRUE(r.m.IsMeasuring());
            r.m.InterruptMeasurement();
            r.m.Perform(r.out, r.in);
        }

        ExpectTheSameMeasurement(r.m, *direct.m);
        EXPECT_TRUE(r.g.GetSweep().HasSameSettingsAs(direct.m->GetGenerator().GetSweep()));
        ExpectTheSameSweepAndInverse(r.g, direct.m->GetGenerator());
    }
}


TEST(SweepMeasurementAllocationFailures, BuffersNeitherThreadCanMakeArePostedNotAskedForAgainAndStartNothing)
{
    // Each row: the recall whose recording can be made neither on the thread nor on the audio
    // thread (larger than the room of the buffers in use, which the audio thread reuses), then
    // either the recall of another size or (none) a start once the memory is back. The
    // measurement starts with one input and order 11.
    using Recall = std::vector<kel::OscMessage>;
    struct Row
    {
        Recall recall;
        Recall later;
    };
    const Row rows[] = {
        {{Message("/channel/number", 40)}, {Message("/channel/number", 2)}},
        {{Message("/sweep/pause", 200000)}, {Message("/sweep/pause", 4096)}},
        {{Message("/channel/number", 40)}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(TextOf({row.recall, row.later}));
        ShortMeasurement refused(64, 11);
        ASSERT_TRUE(HandleAtOnce(*refused.m, {row.recall}));
        const std::size_t bytes = BytesOf(Hit::recording, *refused.m);
        ShortMeasurement direct(64, 11);
        ASSERT_TRUE(HandleAtOnce(*direct.m, {row.recall, row.later}));

        ConsoleProbe console;
        RunningMeasurement r;
        r.m.AddMaxConsoleListener(&console);
        const unsigned long previousRecording = r.m.GetRecorder().GetNumSamplesRecorded();
        long failed = 0;
        ASSERT_TRUE(RecallWhileFailing(r, row.recall, false, 2, bytes, console, failed));
        EXPECT_EQ(failed, 2);
        const std::string error = "2: out of memory";
        EXPECT_EQ(console.Lines(), std::vector<std::string>{error});
        // Nothing taken: the settings are the new ones, the buffers in use stay.
        EXPECT_EQ(r.m.GetNumInputs(), refused.m->GetNumInputs());
        EXPECT_EQ(r.m.GetPause(), refused.m->GetPause());
        EXPECT_EQ(r.m.GetRecorder().GetNumChannels(), 1u);
        EXPECT_EQ(r.m.GetRecorder().GetNumSamplesRecorded(), previousRecording);
        EXPECT_EQ(r.m.GetDeconvolver().GetImpulseResponses().GetNumChannels(), 1u);
        EXPECT_EQ(r.m.GetDeconvolver().GetImpulseResponses().GetNumSamples(), 2048u);
        {
            // Not asked for again: another attempt would fail and be posted. A start tries once
            // more, and is dropped without them.
            const kel_test::FailingAllocations failing(1000, bytes);
            for (int block = 0; block < 100; ++block)
            {
                r.RunBlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(failing.NumFailed(), 0);
            EXPECT_EQ(console.Lines().size(), 1u);
            r.m.StartMeasurement();
            r.RunBlock();
            EXPECT_EQ(failing.NumFailed(), 1);
            EXPECT_EQ(console.Lines(), (std::vector<std::string>{error, error}));
            EXPECT_FALSE(r.m.IsMeasuring());
            EXPECT_FALSE(r.m.IsBusy());
            EXPECT_EQ(r.m.GetRecorder().GetNumChannels(), 1u);
            EXPECT_EQ(r.m.GetRecorder().GetNumSamplesRecorded(), previousRecording);
        }

        if (row.later.empty())
        {
            // The memory back, a start makes them here and records.
            r.m.StartMeasurement();
            r.RunBlock();
            EXPECT_TRUE(r.m.IsMeasuring());
            ExpectTheBuffersOfTheSequence(r.m);
            r.m.InterruptMeasurement();
            r.m.Perform(r.out, r.in);
        }
        else
        {
            // Another size is made on the thread again.
            r.allocations = 0;
            r.deallocations = 0;
            r.locks = 0;
            r.RecallEach({row.later});
            ASSERT_TRUE(r.RunUntilUpToDateWithoutAllocatingOrLocking(false));
            ExpectTheBuffersOfTheSequence(r.m);
        }
        EXPECT_EQ(console.Lines().size(), 2u);
        ExpectTheSameMeasurement(r.m, *direct.m);
    }
}

TEST(SweepMeasurementAllocationFailures, ASweepNeitherThreadCanMakeIsPostedAndAskedForAgainAtOnce)
{
    // Each row: whether a start is asked for with the recall; it waits for the sweep.
    for (const bool start : {false, true})
    {
        SCOPED_TRACE(start ? "with a start" : "");
        const std::vector<kel::OscMessage> recall = {Message("/sweep/f1", 20000.0)};
        ShortMeasurement direct(64, 11);
        ASSERT_TRUE(HandleAtOnce(*direct.m, {recall}));

        ConsoleProbe console;
        RunningMeasurement r;
        r.m.AddMaxConsoleListener(&console);
        const kel::Vector<double> previous = r.g.GetSweepSamples();
        long failed = 0;
        ASSERT_TRUE(RecallWhileFailing(r, recall, start, 2, BytesOf(Hit::sweep, *direct.m), console, failed));
        EXPECT_EQ(failed, 2);
        EXPECT_EQ(console.Lines(), std::vector<std::string>{"2: std::bad_alloc"});
        // The sweep in use stays, out of date; nothing starts.
        EXPECT_TRUE(r.g.IsSweepOutOfDate());
        EXPECT_EQ(r.g.GetSweepSamples(), previous);
        EXPECT_FALSE(r.m.IsMeasuring());
        EXPECT_EQ(r.m.IsStartPending(), start);

        // Asked for again at once: made on the thread and taken, nothing allocated here.
        r.allocations = 0;
        r.deallocations = 0;
        r.locks = 0;
        ASSERT_TRUE(r.RunUntilUpToDateWithoutAllocatingOrLocking(start));
        EXPECT_EQ(console.Lines().size(), 1u);
        if (start)
        {
            r.m.InterruptMeasurement();
            r.m.Perform(r.out, r.in);
        }
        ExpectTheSameMeasurement(r.m, *direct.m);
        ExpectTheSameSweepAndInverse(r.g, direct.m->GetGenerator());
    }
}

TEST(SweepMeasurementSequence, ABlockSizeChangedDuringADeconvolutionGivesTheNextStartARecordingMadeOnTheThread)
{
    ShortMeasurement s(64, 10);
    HeldListener held(s.probe);
    s.m->SetHostAudioRunning(true);
    s.m->StartMeasurement();
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(held.WaitUntilHeld());

    // The host restarts its audio with blocks of 128 while the thread still works.
    s.m->SetHostAudioRunning(false);
    s.m->Configure(44100.0, 128, true);
    s.m->SetHostAudioRunning(true);
    EXPECT_EQ(s.m->GetRecorder().GetNumSamplesRecorded(), 2048u + 64u);
    held.Release();
    ASSERT_TRUE(s.WaitIdle());
    s.probe.onCall = nullptr;

    // The start waits for the longer recording, made on the thread.
    s.m->StartMeasurement();
    kel::AudioBuffer<float> out(1, 128);
    const kel::AudioBuffer<float> in(1, 128);
    long allocations = 0;
    long locks = 0;
    long blocks = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const long a = kel_test::AllocationsOfThisThread();
            const long l = kel_test::LocksOfThisThread();
            s.m->Perform(out, in);
            allocations += kel_test::AllocationsOfThisThread() - a;
            locks += kel_test::LocksOfThisThread() - l;
            ++blocks;
            return s.m->IsMeasuring();
        },
        30.0));
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_GT(blocks, 1);
    EXPECT_EQ(s.m->GetRecorder().GetNumSamplesRecorded(), 2048u + 128u);
    s.m->InterruptMeasurement();
    s.m->Perform(out, in);
}

TEST(SweepMeasurementSequence, TheBlocksUpToTheRecordingsEndNeitherAllocateNorWaitForALock)
{
    // Through the host adapter, as the perform routine calls it; the last block wakes the
    // deconvolution, which then ends as usual. Twice: the second recording reuses the worker.
    ShortMeasurement s(64, 10);
    kel::AudioBuffer<float> out(1, 64);
    const kel::AudioBuffer<float> in(1, 64);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE("recording " + std::to_string(run + 1));
        s.m->StartMeasurement();
        s.m->Perform(out, in); // the start block
        ASSERT_TRUE(s.m->IsMeasuring());
        long allocations = 0;
        long locks = 0;
        int blocks = 0;
        while (s.m->IsMeasuring() && blocks < 100)
        {
            const long allocationsBefore = kel_test::AllocationsOfThisThread();
            const long locksBefore = kel_test::LocksOfThisThread();
            s.m->Perform(out, in);
            allocations += kel_test::AllocationsOfThisThread() - allocationsBefore;
            locks += kel_test::LocksOfThisThread() - locksBefore;
            ++blocks;
        }
        ASSERT_FALSE(s.m->IsMeasuring());
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(locks, 0);
        ASSERT_TRUE(s.WaitIdle());
        EXPECT_EQ(s.probe.NumCalls(), static_cast<size_t>(run + 1));
    }
    // The counter sees the locks this thread waits for.
    const long before = kel_test::LocksOfThisThread();
    {
        std::mutex mutex;
        const std::lock_guard<std::mutex> guard(mutex);
    }
    EXPECT_EQ(kel_test::LocksOfThisThread(), before + 1);
}

//==============================================================================
// Starting, interrupting, busy.

TEST(SweepMeasurementStates, SecondStartIsRefusedAndSettingsWaitWhileBusy)
{
    ShortMeasurement s;
    s.m->StartMeasurement();
    EXPECT_TRUE(s.m->IsStartPending());
    EXPECT_EQ(ExceptionText([&] { s.m->StartMeasurement(); }), "Cannot start a new measurement now (busy)");

    s.m->SetSequenceOrder(12);
    s.m->SetNumCycles(4);
    s.m->SetNumInputsChannels(3);
    EXPECT_EQ(s.m->GetSequenceOrder(), 10u);
    EXPECT_EQ(s.m->GetNumCycles(), 1u);
    EXPECT_EQ(s.m->GetNumInputs(), 1u);

    // Messages are refused, except the common ones and "/options/loop".
    EXPECT_EQ(ExceptionText([&] { s.Send("/sweep/order", 12); }), "vorn5.rvk~ is currently busy");
    EXPECT_EQ(ExceptionText([&] { s.Send("/dsp/clear"); }), "vorn5.rvk~ is currently busy");
    EXPECT_TRUE(s.Send("/set/options/loop", false));
    EXPECT_FALSE(s.m->GetFlags().loop.load());
    EXPECT_TRUE(s.Send("/options/loop", 1.0f));
    EXPECT_TRUE(s.m->GetFlags().loop.load());
    EXPECT_TRUE(s.Send("/post/version"));
}

TEST(SweepMeasurementStates, InterruptionBeforeTheStartBlockCancelsIt)
{
    ShortMeasurement s;
    ObserverProbe observer;
    s.m->AddObserver(&observer);
    s.m->StartMeasurement();
    s.m->InterruptMeasurement();
    EXPECT_TRUE(s.m->IsInterruptPending());
    s.loop.RunBlock(*s.m);
    EXPECT_FALSE(s.m->IsBusy());
    EXPECT_FALSE(s.m->IsInterruptPending());
    EXPECT_FALSE(s.m->GetRecorder().IsRecording());
    const std::vector<std::string> texts = observer.Texts();
    EXPECT_TRUE(Contains(texts, "/status/interrupted"));
    EXPECT_FALSE(Contains(texts, "/status/measurement/started"));
    s.m->RemoveObserver(&observer);
}

TEST(SweepMeasurementStates, InterruptionWhileRecordingDropsTheMeasurement)
{
    ShortMeasurement s;
    s.m->StartMeasurement();
    for (int i = 0; i < 10; ++i)
        s.loop.RunBlock(*s.m);
    EXPECT_TRUE(s.m->IsMeasuring());
    s.m->InterruptMeasurement();
    s.loop.RunBlock(*s.m);
    EXPECT_FALSE(s.m->IsBusy());
    EXPECT_FALSE(s.m->GetRecorder().IsRecording());
    for (int i = 0; i < 60; ++i)
        s.loop.RunBlock(*s.m);
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(s.probe.NumCalls(), 0u);

    // A new measurement runs in full.
    ASSERT_TRUE(s.MeasureOnce());
    EXPECT_EQ(s.probe.NumCalls(), 1u);
}

TEST(SweepMeasurementStates, StaysBusyWhileTheDeconvolutionThreadLives)
{
    ShortMeasurement s;
    HeldListener held(s.probe);
    s.m->StartMeasurement();
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(held.WaitUntilHeld());

    // The deconvolving byte is already clear, but the thread lives: busy, and a "/stop" waits.
    EXPECT_FALSE(s.m->IsDeconvolving());
    EXPECT_TRUE(s.m->IsBusy());
    EXPECT_EQ(ExceptionText([&] { s.m->StartMeasurement(); }), "Cannot start a new measurement now (busy)");
    s.m->InterruptMeasurement();
    EXPECT_TRUE(s.m->IsInterruptPending());
    s.loop.RunBlock(*s.m);
    EXPECT_FALSE(s.m->IsInterruptPending());
    EXPECT_TRUE(s.m->IsBusy());

    held.Release();
    ASSERT_TRUE(s.WaitIdle());
    s.probe.onCall = nullptr;
    ASSERT_TRUE(s.MeasureOnce());
    EXPECT_EQ(s.probe.NumCalls(), 2u);
}

TEST(SweepMeasurementStates, WaitingForTheDeconvolutionEndsWhenItsWorkEnds)
{
    ShortMeasurement s;
    // No work: at once.
    s.m->GetDeconvolver().WaitForWork();

    HeldListener held(s.probe);
    s.m->StartMeasurement();
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(held.WaitUntilHeld());

    // The waiter stays until the work (held in the listener) ends, then sees the thread idle.
    std::atomic<bool> waited{false};
    std::atomic<bool> aliveAfterWait{true};
    std::thread waiter([&] {
        s.m->GetDeconvolver().WaitForWork();
        aliveAfterWait = s.m->GetDeconvolver().IsWorking();
        waited = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waited.load());
    held.Release();
    EXPECT_TRUE(WaitUntil([&] { return waited.load(); }, 60.0));
    waiter.join();
    EXPECT_FALSE(aliveAfterWait.load());
    EXPECT_EQ(s.probe.NumCalls(), 1u);
    s.probe.onCall = nullptr;
}

TEST(SweepMeasurementStates, ListenersChangeOnAnotherThreadWhileTheDeconvolutionThreadCallsThem)
{
    // The deconvolution thread walks the listeners while this other thread edits them (a race
    // that ThreadSanitizer reports unless both sides take the listeners' lock).
    ShortMeasurement s;
    DeconvolutionProbe others[4];
    std::atomic<bool> editing{true};
    std::thread editor([&] {
        while (editing)
        {
            for (DeconvolutionProbe& other : others)
                s.m->AddListener(&other);
            for (DeconvolutionProbe& other : others)
                s.m->RemoveListener(&other);
        }
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.MeasureOnce()) << i;
    editing = false;
    editor.join();
    EXPECT_EQ(s.probe.NumCalls(), 3u);
}

TEST(SweepMeasurementStates, RepeatsAndTestLoops)
{
    // Measurement mode, three repetitions: one start, three measurements, each saved.
    {
        ShortMeasurement s;
        ASSERT_TRUE(s.Send("/options/repeat", 3));
        s.m->StartMeasurement();
        ASSERT_TRUE(s.loop.RunUntil(*s.m, [&] { return s.probe.NumCalls() == 3 && !s.m->IsBusy(); }, 20000));
        EXPECT_EQ(s.m->GetRepeatsDone(), 0u);
        for (int i = 0; i < 100; ++i)
            s.loop.RunBlock(*s.m);
        EXPECT_EQ(s.probe.NumCalls(), 3u);
        EXPECT_TRUE(IsFolder(InHome("rvk/audiodevices")));
    }
    // Test mode with loop: measurements follow one another until "/options/loop" F.
    {
        ShortMeasurement s;
        ASSERT_TRUE(s.Send("/options/mode", "test"));
        ASSERT_TRUE(s.Send("/options/folder", "testloop"));
        s.m->StartMeasurement();
        ASSERT_TRUE(s.loop.RunUntil(*s.m, [&] { return s.probe.NumCalls() >= 3; }, 20000));
        ASSERT_TRUE(s.Send("/options/loop", false));
        ASSERT_TRUE(s.loop.RunUntil(*s.m, [&] { return !s.m->IsBusy(); }, 20000));
        const size_t calls = s.probe.NumCalls();
        for (int i = 0; i < 100; ++i)
            s.loop.RunBlock(*s.m);
        EXPECT_EQ(s.probe.NumCalls(), calls);
        EXPECT_LE(calls, 4u);
        // Nothing is saved in test mode: the folder holds the session log of the starts alone.
        s.m->FlushSessionLog();
        const std::vector<std::string> entries =
            kel_test::SplitLines(kel_test::RunProgram({"ls", "-A", InHome("testloop").GetChars()}));
        ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
        EXPECT_EQ(entries[0].rfind("session_log_", 0), 0u) << entries[0];
    }
    // Test mode with loop, stopped by "/stop" while the deconvolution thread lives, the stop served
    // before the thread asks for the next measurement: no restart.
    {
        ShortMeasurement s;
        ASSERT_TRUE(s.Send("/options/mode", "test"));
        std::atomic<bool> stopNow{false};
        s.probe.onCall = [&] {
            if (s.probe.NumCalls() == 2)
            {
                s.m->InterruptMeasurement();
                stopNow = true;
                EXPECT_TRUE(WaitUntil([&] { return !s.m->IsInterruptPending(); }, 60.0));
            }
        };
        s.m->StartMeasurement();
        ASSERT_TRUE(s.loop.RunUntil(*s.m, [&] { return stopNow.load() && !s.m->IsBusy(); }, 20000));
        for (int i = 0; i < 200; ++i)
            s.loop.RunBlock(*s.m);
        EXPECT_EQ(s.probe.NumCalls(), 2u);
        s.probe.onCall = nullptr;
    }
}

TEST(SweepMeasurementStates, BlockSizeChangeWhileRecordingKeepsTheRecordingsBlock)
{
    ShortMeasurement s(64, 10);
    s.m->StartMeasurement();
    for (int i = 0; i < 5; ++i)
        s.loop.RunBlock(*s.m);
    s.m->SetMaxBlockSize(128, false);
    EXPECT_EQ(s.m->GetRecordingBlockSize(), 64u);
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(s.WaitIdle());
    ASSERT_EQ(s.probe.NumCalls(), 1u);
    EXPECT_EQ(s.probe.Calls()[0][0], 10u - 1);
}

//==============================================================================
// The deconvolution's worker: woken for each piece of work, asleep in between.

TEST(SweepMeasurementWorker, AChangedF1GivesTheResponseAndArrivalOfAMeasurementMadeAtIt)
{
    // The inverse and the arrival's smoothing follow "/sweep/f1" at the same order and rate.
    ShortMeasurement changed;
    ASSERT_TRUE(changed.Send("/sweep/f1", 1000.0f));
    ASSERT_TRUE(changed.MeasureOnce());
    ASSERT_TRUE(changed.Send("/sweep/f1", 20000.0f));
    ASSERT_TRUE(changed.MeasureOnce());
    ShortMeasurement fresh;
    ASSERT_TRUE(fresh.Send("/sweep/f1", 20000.0f));
    ASSERT_TRUE(fresh.MeasureOnce());

    ASSERT_EQ(changed.probe.NumCalls(), 2u);
    ASSERT_EQ(fresh.probe.NumCalls(), 1u);
    EXPECT_EQ(changed.probe.Calls()[1], fresh.probe.Calls()[0]);
    // The smoothing up to 1 kHz moves the arrival: stale weights would show.
    EXPECT_NE(changed.probe.Calls()[0], fresh.probe.Calls()[0]);
    const kel::AudioBuffer<float>& a = changed.m->GetDeconvolver().GetImpulseResponses();
    const kel::AudioBuffer<float>& b = fresh.m->GetDeconvolver().GetImpulseResponses();
    ASSERT_EQ(a.GetNumSamples(), b.GetNumSamples());
    EXPECT_EQ(std::memcmp(a.GetReadPointer(0), b.GetReadPointer(0), a.GetNumSamples() * sizeof(float)), 0);
}

TEST(SweepMeasurementWorker, AStopAskedBeforeTheWorkerWakesDropsTheWork)
{
    ShortMeasurement s;
    ObserverProbe observer;
    s.m->AddObserver(&observer);
    ASSERT_TRUE(s.Send("/options/deconvolution", false));
    ASSERT_TRUE(s.Send("/options/folder", "stoppedbeforewaking"));
    // The worker sleeps; the hand-over (the file saving) is asked for, and the worker, woken, is
    // held where it woke until the stop has been asked for.
    ASSERT_TRUE(WaitUntil([] { return kel_test::ThreadsInSemaphoreWait() == 1; }, 60.0));
    kel_test::HeldSemaphoreWaits held;
    s.m->Deconvolve();
    ASSERT_TRUE(held.WaitUntilHeld(60.0));
    std::thread stopper([&] { s.m->StopDeconvolutionAndWait(); });
    const bool asked = WaitUntil([&] { return s.m->GetDeconvolver().IsStopAsked(); }, 60.0);
    held.Release();
    stopper.join();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(s.m->IsBusy());
    EXPECT_FALSE(Contains(observer.Texts(), "/status/filesaving/started")) << testing::PrintToString(observer.Texts());
    EXPECT_FALSE(IsFolder(InHome("stoppedbeforewaking")));
    s.m->RemoveObserver(&observer);
}

TEST(SweepMeasurementWorker, AStartWhileTheWorkRunsNeitherClearsItsStopNorQueuesMore)
{
    ShortMeasurement s;
    HeldListener held(s.probe);
    s.m->StartMeasurement();
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(held.WaitUntilHeld());
    const Vorn::SweepDeconvolution& deconvolution = s.m->GetDeconvolver();
    std::thread stopper([&] { s.m->StopDeconvolutionAndWait(); });
    ASSERT_TRUE(WaitUntil([&] { return deconvolution.IsStopAsked(); }, 60.0));

    s.m->Deconvolve();
    EXPECT_TRUE(deconvolution.IsStopAsked());
    held.Release();
    stopper.join();
    deconvolution.WaitForWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(deconvolution.IsWorking());
    EXPECT_EQ(s.probe.NumCalls(), 1u);
    // The refused start left the measurement deconvolving: "/stop" ends that.
    s.m->InterruptMeasurement();
    s.loop.RunBlock(*s.m);
    EXPECT_TRUE(s.WaitIdle());
}

TEST(SweepMeasurementWorker, ThousandsOfHandOversEachEndTheWaitForThem)
{
    // A wake-up of the waiter lost between its look at the work and its sleep would hang a wait:
    // the waits begin at varied times around the work's end, under a watchdog.
    ShortMeasurement s;
    ASSERT_TRUE(s.Send("/options/mode", "test"));
    ASSERT_TRUE(s.Send("/options/loop", false));
    ASSERT_TRUE(s.Send("/options/deconvolution", false));
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!finished.wait_for(guard, std::chrono::seconds(60), [&] { return done; }))
        {
            std::fprintf(stderr, "a wait for the hand-over did not end\n");
            std::abort();
        }
    });
    const Vorn::SweepDeconvolution& deconvolution = s.m->GetDeconvolver();
    std::atomic<unsigned int> spin{0};
    for (int i = 0; i < 4000; ++i)
    {
        s.m->Deconvolve();
        for (int k = 0; k < (i * 37) % 2000; ++k)
            spin.fetch_add(1, std::memory_order_relaxed);
        deconvolution.WaitForWork();
        ASSERT_FALSE(deconvolution.IsWorking()) << i;
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
}

TEST(SweepMeasurementWorker, AWakeUpThatCannotBeMadeOrWaitedOnIsReported)
{
    // No semaphore: no measurement.
    {
        kel_test::FailingSemaphoreCalls failing(kel_test::SemaphoreCall::init, 1, ENOSPC);
        EXPECT_EQ(ExceptionText([] { Vorn::SweepMeasurement m(1, 1); }),
                  "Cannot create a semaphore (No space left on device)");
    }
    // A wait that fails is posted once; the worker ends rather than spin, and the next start
    // makes another.
    ShortMeasurement s;
    ASSERT_TRUE(WaitUntil([] { return kel_test::ThreadsInSemaphoreWait() == 1; }, 60.0));
    {
        kel_test::FailingSemaphoreCalls failing(kel_test::SemaphoreCall::wait, 1, EINVAL);
        ASSERT_TRUE(s.MeasureOnce());
        const std::string posted = "2: error occurred during the deconvolution of the measurement. Reason: Cannot wait "
                                   "on a semaphore (Invalid argument)";
        ASSERT_TRUE(WaitUntil([&] { return Contains(s.console.Lines(), posted); }, 60.0))
            << testing::PrintToString(s.console.Lines());
        const long waits = kel_test::SemaphoreCalls(kel_test::SemaphoreCall::wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(kel_test::SemaphoreCalls(kel_test::SemaphoreCall::wait), waits);
        EXPECT_EQ(failing.NumFailed(), 1);
    }
    ASSERT_TRUE(s.MeasureOnce());
    EXPECT_EQ(s.probe.NumCalls(), 2u);
    EXPECT_EQ(s.console.Lines().size(), 1u) << testing::PrintToString(s.console.Lines());
}

//==============================================================================
// Failures on the deconvolution thread are posted and leave the measurement idle.

TEST(SweepMeasurementFailures, PostedAndTheStateCleared)
{
    // A recording whose length does not match the sequence: 2048 + 128 samples reserved, while the
    // block of the last recording started is still the initial 512.
    {
        ShortMeasurement s(64, 10);
        s.m->SetMaxBlockSize(128, false);
        s.m->Deconvolve();
        ASSERT_TRUE(s.WaitIdle());
        EXPECT_EQ(s.probe.NumCalls(), 0u);
        EXPECT_TRUE(Contains(s.console.Lines(), "2: error occurred during the deconvolution of the measurement. "
                                                "Reason: numSamplesToTreat = 1664"))
            << testing::PrintToString(s.console.Lines());
    }
    // A listener that throws: no saving; the next measurement runs.
    {
        ShortMeasurement s;
        ASSERT_TRUE(s.Send("/options/folder", "failing"));
        s.probe.onCall = [] { throw kel::Exception("listener failed", kel::SourceLineInfo("Test", 1), false, false); };
        ASSERT_TRUE(s.MeasureOnce());
        EXPECT_TRUE(Contains(s.console.Lines(), "Reason: listener failed"));
        EXPECT_FALSE(IsFolder(InHome("failing/audiodevices")));
        s.probe.onCall = nullptr;
        ASSERT_TRUE(s.MeasureOnce());
        EXPECT_EQ(s.probe.NumCalls(), 2u);
    }
}

TEST(SweepMeasurementFailures, StoppedDeconvolutionsEndQuietly)
{
    // Stopped by the owner, then by the destruction, each right after its recording: no listener,
    // no file but the session log of the starts, nothing posted.
    DeconvolutionProbe probe;
    ConsoleProbe console;
    {
        auto m = std::make_unique<Vorn::SweepMeasurement>(1, 250);
        m->Configure(44100.0, 4096, true);
        m->SetSequenceOrder(17);
        m->AddListener(&probe);
        m->AddMaxConsoleListener(&console);
        ASSERT_TRUE(m->ProcessMessage(Message("/options/folder", "stopped"), kel::MessageFlag()));
        SimulatedLoop loop(1, 4096);
        loop.ConnectAll(*m);
        loop.SetPath(0, 5000, 1.0);
        const auto recordOnce = [&] {
            m->StartMeasurement();
            return loop.RunUntil(*m, [&] { return !m->IsMeasuring() && !m->IsStartPending(); }, 1000);
        };
        ASSERT_TRUE(recordOnce());
        EXPECT_TRUE(m->IsDeconvolving());
        m->StopDeconvolutionAndWait();
        EXPECT_FALSE(m->IsBusy());
        ASSERT_TRUE(recordOnce());
        EXPECT_TRUE(m->IsBusy());
    }
    EXPECT_EQ(probe.NumCalls(), 0u);
    EXPECT_TRUE(console.Lines().empty()) << testing::PrintToString(console.Lines());
    const std::vector<std::string> entries =
        kel_test::SplitLines(kel_test::RunProgram({"ls", "-A", InHome("stopped").GetChars()}));
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
    EXPECT_EQ(entries[0].rfind("session_log_", 0), 0u) << entries[0];
}

//==============================================================================
// Sample-rate changes.

TEST(SweepMeasurementRates, IdleFollowsBusyIsInterruptedAndFollowsAtTheNextStart)
{
    ShortMeasurement s;
    s.m->SetSamplerate(48000.0, false);
    EXPECT_DOUBLE_EQ(s.m->GetGenerator().GetSweep().t1, 1024.0 / 48000.0);
    EXPECT_DOUBLE_EQ(s.m->GetGenerator().GetSamplerate(), 48000.0);
    // The change makes neither the sweep nor its inverse (at order 23 a transform of 2^24 and
    // 1 GB): the start's preparation and the deconvolution make them on their threads.
    EXPECT_TRUE(s.m->GetGenerator().IsSweepOutOfDate());

    s.m->StartMeasurement();
    for (int i = 0; i < 5; ++i)
        s.loop.RunBlock(*s.m);
    s.m->SetSamplerate(96000.0, false);
    EXPECT_TRUE(Contains(s.console.Lines(), "2: the samplerate changed during a measurement: the measurement is interrupted"));
    EXPECT_TRUE(s.m->IsInterruptPending());
    EXPECT_DOUBLE_EQ(s.m->GetGenerator().GetSweep().t1, 1024.0 / 48000.0);
    s.loop.RunBlock(*s.m);
    EXPECT_FALSE(s.m->IsBusy());

    s.m->StartMeasurement();
    EXPECT_DOUBLE_EQ(s.m->GetGenerator().GetSweep().t1, 1024.0 / 96000.0);
    EXPECT_DOUBLE_EQ(s.m->GetGenerator().GetSamplerate(), 96000.0);
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_EQ(s.probe.NumCalls(), 1u);
    // Deconvolved with the inverse of the sweep played, at its rate.
    const Vorn::SweepGenerator& g = s.m->GetGenerator();
    EXPECT_FALSE(g.IsInverseOutOfDate());
    kel::Vector<double> inverse;
    g.GetSweep().GenerateInverse(inverse, g.GetSweepSamples(), 96000.0);
    EXPECT_EQ(g.GetInverseSamples(), inverse);
}

TEST(SweepMeasurementRates, AChangeThatFindsAnInterruptionWaitingSaysNothingMore)
{
    // "/stop" then a change, or a change and back, before the block that serves the
    // interruption: the measurement stops with one error at most.
    const std::string interrupted = "2: the samplerate changed during a measurement: the measurement is interrupted";
    struct Row
    {
        const char* name;
        bool stopFirst;
        size_t errors;
    };
    for (const Row& row : {Row{"/stop, then a change", true, 0}, Row{"a change and back", false, 1}})
    {
        SCOPED_TRACE(row.name);
        ShortMeasurement s;
        s.m->StartMeasurement();
        for (int i = 0; i < 5; ++i)
            s.loop.RunBlock(*s.m);
        if (row.stopFirst)
            s.m->InterruptMeasurement();
        s.m->SetSamplerate(48000.0, false);
        s.m->SetSamplerate(44100.0, false);
        const std::vector<std::string> lines = s.console.Lines();
        EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), interrupted)), row.errors);
        s.loop.RunBlock(*s.m);
        EXPECT_FALSE(s.m->IsBusy());
    }
}

//==============================================================================
// The session log and the output folder.

TEST(SweepMeasurementSessionLog, LinesOfADay)
{
    const std::string home = kel::File::GetUserHomeDirectoryAsString().GetChars();
    ShortMeasurement s;
    ASSERT_TRUE(s.Send("/options/folder", "sessions/of/today"));
    const std::string folder = home + "/sessions/of/today";

    // No log yet: a rate change writes no line and makes no folder.
    s.m->SetSamplerate(48000.0, false);
    s.m->FlushSessionLog();
    EXPECT_FALSE(IsFolder(kel::String((home + "/sessions").c_str())));

    // A start makes the folder, with its missing parents, and is the log's first line.
    s.m->StartMeasurement();
    s.m->FlushSessionLog();
    const kel::File log = s.m->getSessionLogFile();
    EXPECT_TRUE(log.ExistsAsFile());
    s.m->InterruptMeasurement();
    s.loop.RunBlock(*s.m);

    // With every file switch off a measurement adds only the audiodevices folder.
    for (const char* option : {"/options/saveir", "/options/saveraw", "/options/savesweep",
                               "/options/savesweepinverse", "/options/thdanalysis", "/options/matlabexport"})
        ASSERT_TRUE(s.Send(option, false));
    s.m->StartMeasurement();
    s.m->FlushSessionLog();
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(s.WaitIdle());
    EXPECT_TRUE(IsFolder(kel::String(folder.c_str()) << "/audiodevices"));
    std::vector<std::string> entries;
    for (const std::string& line : kel_test::SplitLines(kel_test::RunProgram({"ls", "-A", folder})))
        entries.push_back(line);
    EXPECT_EQ(entries, (std::vector<std::string>{"audiodevices", log.GetFileName().GetChars()}));

    s.m->SetSamplerate(44100.0, false);
    s.m->SetSamplerate(44100.0, true); // unchanged: no line
    s.m->InterruptMeasurement();       // idle: no line
    s.m->FlushSessionLog();
    EXPECT_EQ(log.GetParentDirectory().GetFullPathName(), kel::String(folder.c_str()));
    EXPECT_TRUE(std::regex_match(log.GetFileName().GetChars(), std::regex(R"(session_log_\d\d_\d\d_\d{4}\.txt)")));
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(log.GetFullPathName().GetChars()));
    const std::string stamp = R"(\d\d/\d\d/\d{4} - \d\dh\d\dm\d\ds   )";
    const std::vector<std::string> expected = {"Creating \"" + std::string(log.GetFullPathName().GetChars()) + "\"",
                                               "Starting a new measurement", "Interrupting measurement",
                                               "Starting a new measurement", "Changing samplerate to 44.1 kHz"};
    ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(stamp + expected[i]))) << lines[i];
}

//==============================================================================
// Descriptions.

TEST(SweepMeasurementDescriptions, InletsAndOutlets)
{
    Vorn::SweepMeasurement m(2, 250);
    EXPECT_EQ(m.GetInletDescription(0, kel::PatchCordType::oneCordPerChannel), kel::String("input #1"));
    EXPECT_EQ(m.GetInletDescription(1, kel::PatchCordType::oneCordPerChannel), kel::String("input #2"));
    EXPECT_EQ(m.GetInletDescription(2, kel::PatchCordType::oneCordPerChannel), kel::String("unused inlet"));
    EXPECT_EQ(m.GetInletDescription(-1, kel::PatchCordType::oneCordPerChannel), kel::String("unused inlet"));
    EXPECT_EQ(m.GetInletDescription(0, kel::PatchCordType::multichannel), kel::String("input (2 channels)"));
    EXPECT_EQ(m.GetInletDescription(0, static_cast<kel::PatchCordType>(7)), kel::String());
    EXPECT_EQ(m.GetOutletDescription(0, kel::PatchCordType::oneCordPerChannel), kel::String("sweep signal"));
    EXPECT_EQ(m.GetOutletDescription(1, kel::PatchCordType::oneCordPerChannel), kel::String());
}
