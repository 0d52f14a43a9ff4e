#include "AllocationCount.h"
#include "CalibrationLoop.h"
#include "CalibrationTestSupport.h"
#include "LockCalls.h"

#include "dsp/KelAudioBuffer.h"
#include "utils/KelScopedLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <random>
#include <thread>

// Whole calibration runs in the simulated loop (CalibrationLoop): each loudspeaker reaches the
// microphone through its own direct path and one reflection, with noise, block by block.
using calibration_test::Access;
using calibration_test::ExpectBusy;
using calibration_test::Message;
using calibration_test::ResultsListener;
using measurement_test::WaitUntil;
using Vorn::SpeakersDelayCalibration;

namespace
{
/** The loop with the checks of the results. */
struct Rig : calibration_test::CalibrationLoop
{
    Rig(unsigned int numSpeakers, unsigned int order, double rate, unsigned int blockSize)
        : CalibrationLoop(numSpeakers, order, rate, blockSize)
    {
        calibration.AddListener(&results);
    }
    ~Rig() { calibration.RemoveListener(&results); }

    /** Runs blocks without starting anything new: the calibration must stay where it is. */
    void RunIdleBlocks(int count)
    {
        for (int b = 0; b < count; ++b)
        {
            RunBlock();
            EXPECT_FALSE(calibration.GetMeasurement().IsMeasuring());
        }
    }

    /** Each measured delay against its path, the compensation against the true one. */
    void CheckResults(const ResultsListener::Results& r) const
    {
        const double rate = calibration.GetSamplerate();
        const double B = calibration.GetMaxBlockSize();
        ASSERT_EQ(r.measured.size(), paths.size());
        double latest = 0.0;
        for (const auto& speaker : paths)
            latest = std::max(latest, speaker[0].delay);
        const double measuredMaximum = *std::max_element(r.measured.begin(), r.measured.end());
        for (size_t i = 0; i < paths.size(); ++i)
        {
            // The arrival lies 0.75 to 1.9 samples before the true one (from the response's
            // time zero, B samples after the sweep's start; never before it).
            const double measured = r.measured[i] * rate / 1000.0;
            const double expected = paths[i][0].delay - B;
            EXPECT_LE(measured, std::max(0.0, expected - 0.75)) << "speaker " << i;
            EXPECT_GE(measured, std::max(0.0, expected - 1.9)) << "speaker " << i;
            EXPECT_NEAR(r.compensation[i], measuredMaximum - r.measured[i], 1e-12) << "speaker " << i;
            EXPECT_NEAR(r.compensation[i] * rate / 1000.0, latest - paths[i][0].delay, 1.35) << "speaker " << i;
        }
    }

    ResultsListener results;
};

/**
    Holds the measurement's deconvolution thread after the calibration's handler (it listens
    after the calibration) until released.
*/
class ThreadGate : public Vorn::SweepMeasurement::Listener
{
public:
    explicit ThreadGate(SpeakersDelayCalibration& calibration) : measurement(Access::measurement(calibration))
    {
        measurement.AddListener(this);
    }
    ~ThreadGate() override
    {
        Release();
        measurement.RemoveListener(this);
    }

    void DeconvolutionIsFinished(const Vorn::SweepMeasurement&, const kel::Vector<unsigned long long>&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++reached;
        changed.notify_all();
        changed.wait(lock, [this] { return !closed; });
    }

    /** Waits until the thread has reached the gate n times in all. */
    bool WaitReached(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120), [&] { return reached >= n; });
    }
    void Close()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closed = false;
        changed.notify_all();
    }

private:
    Vorn::SweepMeasurement& measurement;
    std::mutex mutex;
    std::condition_variable changed;
    int reached = 0;
    bool closed = true;
};
/**
    Holds the measurement's deconvolution thread at the first message the measurement sends
    from it while it deconvolves, until released (once): the measurement stays deconvolving for
    as long as the test needs, whatever the schedule.
*/
class DeconvolutionHold : public kel::OscObserver
{
public:
    explicit DeconvolutionHold(SpeakersDelayCalibration& calibration) : measurement(Access::measurement(calibration))
    {
        measurement.AddObserver(this);
    }
    ~DeconvolutionHold() override { Release(); }

    void MessageSent(kel::OscInterface&, const kel::OscMessage&) override { hold(); }
    void BundleSent(kel::OscInterface&, const kel::OscBundle&) override { hold(); }

    bool IsHolding() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return holding;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    void hold()
    {
        if (std::this_thread::get_id() == testThread || !measurement.IsDeconvolving())
            return;
        std::unique_lock<std::mutex> lock(mutex);
        holding = !released;
        changed.wait(lock, [this] { return released; });
        holding = false;
    }

    Vorn::SweepMeasurement& measurement;
    const std::thread::id testThread = std::this_thread::get_id();
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
};
} // namespace

TEST(SpeakersDelayCalibrationRun, MeasuresEveryLoudspeaker)
{
    const struct
    {
        unsigned int speakers;
        unsigned int order;
        double rate;
        unsigned int block;
        bool fractional;
    } rows[] = {
        {1, 16, 44100.0, 512, true}, {2, 12, 48000.0, 64, true},   {8, 12, 44100.0, 128, false},
        {8, 16, 48000.0, 256, false}, {250, 12, 44100.0, 512, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.speakers << " speakers, order " << row.order << ", " << row.rate
                                        << " Hz, blocks of " << row.block);
        Rig rig(row.speakers, row.order, row.rate, row.block);
        rig.PlaceSpeakers(row.speakers * 1000 + row.order, row.fractional);
        EXPECT_TRUE(rig.calibration.ProcessMessage(Message("/start"), 0));
        ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
        EXPECT_EQ(rig.tap.blocksWithAnotherSpeaker, 0);
        EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), static_cast<int>(row.speakers));
        ASSERT_EQ(rig.results.Count(), 1u);
        rig.CheckResults(rig.results.Get()[0]);

        // Idle(N): nothing more is played; "/dump/results" sends the same lists once the
        // measurement is done.
        ASSERT_TRUE(rig.WaitForThreadEnd());
        rig.RunIdleBlocks(4);
        EXPECT_TRUE(rig.calibration.ProcessMessage(Message("/dump/results"), 0));
        ASSERT_EQ(rig.results.Count(), 2u);
        EXPECT_EQ(rig.results.Get()[1].measured, rig.results.Get()[0].measured);
        EXPECT_EQ(rig.results.Get()[1].compensation, rig.results.Get()[0].compensation);
    }
}

TEST(SpeakersDelayCalibrationRun, AnOrderRecalledWhileTheAudioRunsIsMadeOffTheAudioThread)
{
    Rig rig(2, 12, 44100.0, 64);
    rig.calibration.SetHostAudioRunning(true);
    rig.PlaceSpeakers(2012, false);
    const Vorn::SweepGenerator& generator = rig.calibration.GetMeasurement().GetGenerator();
    const kel::AudioBuffer<float> silence(1, 64);
    long allocations = 0;
    long locks = 0;
    // A recall queued as the host queues it, applied in the next block.
    auto recall = [&](const char* text) {
        rig.calibration.ProcessOsc(Message(text), kel::MessageFlag(0), true);
        const long a = kel_test::AllocationsOfThisThread();
        const long l = kel_test::LocksOfThisThread();
        rig.calibration.Perform(rig.tap.outputs, silence);
        allocations += kel_test::AllocationsOfThisThread() - a;
        locks += kel_test::LocksOfThisThread() - l;
    };
    const uint64_t made = generator.GetSweepGeneration();
    recall("/sweep/order 13");
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(rig.calibration.GetMeasurement().GetSequenceOrder(), 13u);
    // Neither the sweep nor the recorder's buffer changed in that block.
    EXPECT_EQ(generator.GetSweepGeneration(), made);
    EXPECT_EQ(rig.calibration.GetMeasurement().GetRecorder().GetNumSamplesRecorded(), 2u * 4096u + 64u);

    // The run waits for the sweep and the buffers made on the measurement's thread.
    EXPECT_TRUE(rig.calibration.ProcessMessage(Message("/start"), 0));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
    EXPECT_EQ(generator.GetSweepGeneration(), made + 1);
    EXPECT_EQ(generator.GetSweepSamples().Size(), 8192u);
    EXPECT_EQ(rig.calibration.GetMeasurement().GetRecorder().GetNumSamplesRecorded(), 2u * 8192u + 64u);
    ASSERT_EQ(rig.results.Count(), 1u);
    rig.CheckResults(rig.results.Get()[0]);
}

TEST(SpeakersDelayCalibrationRun, StopWhileRecording)
{
    Rig rig(3, 12, 44100.0, 128);
    rig.PlaceSpeakers(11, false);
    rig.calibration.Start();
    const Vorn::SweepMeasurement& m = rig.calibration.GetMeasurement();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 1 && m.IsMeasuring(); }));
    for (int b = 0; b < 10; ++b)
        rig.RunBlock();

    rig.calibration.InterruptMeasurement();
    rig.RunBlock();
    EXPECT_FALSE(m.IsBusy());
    EXPECT_TRUE(rig.calibration.IsStopped());
    EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), 1);
    EXPECT_NE(rig.calibration.GetMeasuredDelays()[0], 0.0);
    EXPECT_EQ(rig.calibration.GetMeasuredDelays()[1], 0.0);
    rig.RunIdleBlocks(100);
    EXPECT_EQ(rig.results.Count(), 0u);

    // The next "/start" runs from the first loudspeaker, once every sound the stopped sweep can
    // make has ended: 5 sweeps, 2 blocks and 64 samples after it began (its first block was the
    // one that ended the wait above, 112 blocks ago).
    EXPECT_TRUE(rig.calibration.ProcessMessage(Message("/start"), 0));
    int blocks = 112;
    while (!m.IsMeasuring() && blocks < 1000)
    {
        rig.RunBlock();
        ++blocks;
    }
    EXPECT_EQ(blocks, (5 * 4096 + 2 * 128 + 64 + 127) / 128 + 1);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
    rig.CheckResults(rig.results.Get()[0]);
}

TEST(SpeakersDelayCalibrationRun, StopWhileASpeakerDeconvolves)
{
    Rig rig(3, 12, 48000.0, 64);
    rig.PlaceSpeakers(12, false);
    rig.calibration.Start();
    const Vorn::SweepMeasurement& m = rig.calibration.GetMeasurement();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 1 && m.IsMeasuring(); }));

    {
        // The handler of loudspeaker 1 cannot run before "/stop": the lock is held here until then.
        // The recording's end wakes the deconvolution, which may reach the handler at once.
        const kel::ScopedLock lock(Access::lock(rig.calibration));
        for (int b = 0; b < 100000 && m.IsMeasuring(); ++b)
            rig.RunBlock();
        ASSERT_FALSE(m.IsMeasuring());
        ASSERT_TRUE(m.GetDeconvolver().IsWorking());
        rig.calibration.InterruptMeasurement();
    }
    // No block runs: the deconvolution ends and calls the handler, which finds the run stopped.
    ASSERT_TRUE(rig.WaitForThreadEnd());
    EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), 1);
    EXPECT_FALSE(rig.calibration.IsStartPending());
    EXPECT_EQ(rig.calibration.GetMeasuredDelays()[1], 0.0);

    rig.RunIdleBlocks(300);
    EXPECT_FALSE(m.IsBusy());
    EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), 1);
    EXPECT_EQ(rig.results.Count(), 0u);

    EXPECT_TRUE(rig.calibration.ProcessMessage(Message("/start"), 0));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
    rig.CheckResults(rig.results.Get()[0]);
}

TEST(SpeakersDelayCalibrationRun, StopBetweenSpeakersAndPartialResults)
{
    Rig rig(3, 12, 44100.0, 256);
    rig.PlaceSpeakers(13, false);
    ThreadGate gate(rig.calibration);
    rig.calibration.Start();

    // Loudspeaker 0's handler has run; its thread is held alive after it.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 1; }));
    ASSERT_TRUE(gate.WaitReached(1));
    EXPECT_TRUE(rig.calibration.IsStartPending());
    ExpectBusy([&] { rig.calibration.ProcessMessage(Message("/dump/results"), 0); }, "/dump/results");
    rig.RunBlock();
    EXPECT_TRUE(rig.calibration.IsStartPending()); // the start waits for the thread
    EXPECT_FALSE(rig.calibration.GetMeasurement().IsMeasuring());

    // The thread ends: a queued "/dump/results" is handled at the start of the next block, before
    // that block starts loudspeaker 1, with the partial lists.
    gate.Release();
    ASSERT_TRUE(rig.WaitForThreadEnd());
    EXPECT_TRUE(rig.calibration.ProcessOsc(Message("/dump/results"), 0, true));
    rig.RunBlock();
    ASSERT_EQ(rig.results.Count(), 1u);
    const std::vector<double> partial = rig.results.Get()[0].measured;
    EXPECT_GT(partial[0], 0.0);
    EXPECT_EQ(partial[1], 0.0);
    EXPECT_EQ(partial[2], 0.0);
    EXPECT_EQ(rig.results.Get()[0].compensation, std::vector<double>(3, 0.0));
    EXPECT_TRUE(rig.calibration.GetMeasurement().IsMeasuring());

    // Loudspeaker 1's handler runs; "/stop" comes while its thread is alive (Due(2)).
    gate.Close();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 2; }));
    ASSERT_TRUE(gate.WaitReached(2));
    ASSERT_TRUE(rig.calibration.IsStartPending());
    rig.calibration.InterruptMeasurement();
    EXPECT_FALSE(rig.calibration.IsStartPending());
    ExpectBusy([&] { rig.calibration.Start(); }, "/start while the thread is alive");
    gate.Release();
    ASSERT_TRUE(rig.WaitForThreadEnd());

    // The run does not go on at loudspeaker 2.
    rig.RunIdleBlocks(300);
    EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), 2);
    EXPECT_EQ(rig.results.Count(), 1u);
    EXPECT_EQ(rig.calibration.GetMeasuredDelays()[2], 0.0);

    EXPECT_TRUE(rig.calibration.ProcessMessage(Message("/start"), 0));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 1; }));
    rig.CheckResults(rig.results.Get()[1]);
}

TEST(SpeakersDelayCalibrationRun, StopAfterTheLastSpeaker)
{
    Rig rig(2, 12, 44100.0, 128);
    rig.PlaceSpeakers(14, false);
    ThreadGate gate(rig.calibration);
    gate.Release();
    rig.calibration.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 1; }));
    ASSERT_TRUE(rig.WaitForThreadEnd());

    // The last handler has delivered the results; its thread is still alive (Idle(N)).
    gate.Close();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
    ASSERT_TRUE(gate.WaitReached(2));
    rig.calibration.InterruptMeasurement();
    EXPECT_FALSE(rig.calibration.GetMeasurement().IsInterruptPending());
    ExpectBusy([&] { rig.calibration.Start(); }, "/start while the thread is alive");
    gate.Release();
    ASSERT_TRUE(rig.WaitForThreadEnd());
    rig.RunIdleBlocks(50);
    EXPECT_EQ(rig.results.Count(), 1u);
    EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), 2);

    // The next run is not cancelled by the earlier "/stop".
    rig.calibration.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 1; }));
    rig.CheckResults(rig.results.Get()[1]);
}

TEST(SpeakersDelayCalibrationRun, AChangeOfRateOrBlockSizeStopsTheRunAndItsRecording)
{
    struct Row
    {
        const char* name;
        std::function<void(SpeakersDelayCalibration&)> change;
        const char* error;
    };
    const std::string rate = "the samplerate changed during the calibration: the calibration is stopped";
    const std::string blockSize = "the block size changed during the calibration: the calibration is stopped";
    const std::vector<Row> rows = {
        {"the rate", [](SpeakersDelayCalibration& c) { c.SetSamplerate(48000.0, false); }, rate.c_str()},
        {"the block size", [](SpeakersDelayCalibration& c) { c.SetMaxBlockSize(256, false); }, blockSize.c_str()},
        // No block at the other rate: the measurement was interrupted all the same.
        {"the rate and back",
         [](SpeakersDelayCalibration& c) {
             c.SetSamplerate(48000.0, false);
             c.SetSamplerate(44100.0, false);
         },
         rate.c_str()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rig rig(3, 12, 44100.0, 128);
        rig.PlaceSpeakers(15, false);
        // The console is attached after construction: the measurement's own notifications reach it.
        measurement_test::ConsoleProbe console;
        rig.calibration.AddMaxConsoleListener(&console);
        rig.calibration.Start();
        const Vorn::SweepMeasurement& m = rig.calibration.GetMeasurement();
        ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 1 && m.IsMeasuring(); }));
        row.change(rig.calibration);
        rig.RunBlock();
        EXPECT_TRUE(rig.calibration.IsStopped());
        EXPECT_FALSE(rig.calibration.IsStartPending());
        // The recording stopped in that block.
        EXPECT_FALSE(m.IsMeasuring());
        EXPECT_FALSE(m.IsBusy());
        const std::vector<std::string> lines = console.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("2: ") + row.error), 1);
        rig.RunIdleBlocks(200);
        EXPECT_EQ(rig.results.Count(), 0u);
        EXPECT_EQ(rig.calibration.GetCurrentSpeaker(), 1);
        rig.calibration.RemoveMaxConsoleListener(&console);
    }
}

TEST(SpeakersDelayCalibrationRun, RateChangeStopsTheRun)
{
    // A rate change while the next loudspeaker is due (the measurement idle) stops the run too.
    Rig rig(3, 12, 44100.0, 128);
    rig.PlaceSpeakers(15, false);
    rig.calibration.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == 1; }));
    ASSERT_TRUE(rig.WaitForThreadEnd());
    ASSERT_TRUE(rig.calibration.IsStartPending());
    rig.calibration.SetSamplerate(48000.0, false);
    rig.RunIdleBlocks(100);
    EXPECT_TRUE(rig.calibration.IsStopped());
    EXPECT_EQ(rig.calibration.GetMeasuredDelays()[1], 0.0);
    EXPECT_EQ(rig.results.Count(), 0u);

    // At the new rate a run goes through.
    rig.calibration.Start();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
    rig.CheckResults(rig.results.Get()[0]);
}

TEST(SpeakersDelayCalibrationRun, ARunTakesTheRateAndBlockSizeOfItsFirstBlock)
{
    // "/start", then the host's configuration changes before any block: the run goes through.
    struct Row
    {
        const char* name;
        double rate;
        unsigned int blockSize;
    };
    for (const Row& row : {Row{"another rate", 48000.0, 128}, Row{"another block size", 44100.0, 256}})
    {
        SCOPED_TRACE(row.name);
        Rig rig(2, 12, 44100.0, 128);
        rig.PlaceSpeakers(17, false);
        rig.calibration.Start();
        rig.calibration.Configure(row.rate, row.blockSize, true);
        ASSERT_TRUE(rig.RunUntil([&] { return rig.results.Count() > 0; }));
        EXPECT_FALSE(rig.calibration.IsStopped());
        rig.CheckResults(rig.results.Get()[0]);
    }
}

TEST(SpeakersDelayCalibrationRun, DestroyedWhileDeconvolving)
{
    auto rig = std::make_unique<Rig>(2, 12, 44100.0, 512);
    rig->PlaceSpeakers(16, false);
    // Outlives the rig: the measurement may still send while it goes.
    DeconvolutionHold hold(rig->calibration);
    rig->calibration.Start();
    const Vorn::SweepMeasurement& m = rig->calibration.GetMeasurement();
    ASSERT_TRUE(rig->RunUntil([&] { return hold.IsHolding(); }));
    EXPECT_TRUE(m.IsDeconvolving());
    // Let go as the destruction begins: it meets the thread inside its deconvolution.
    hold.Release();
    rig.reset();
}
