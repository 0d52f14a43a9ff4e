/*
 * Drives a SpeakersDelayCalibration step by step, with no simulated room: messages, single audio
 * blocks and hand-made times of arrival take it from idle through the loudspeakers to its results.
 * Start() only selects loudspeaker 0 and leaves a start pending; the measurement itself begins in
 * a later block, and only if the microphone inlet has a cord, so tests that need sound call
 * ConnectInlet first. Several tests call DeconvolutionIsFinished themselves, which stores a delay
 * and selects the next loudspeaker on the test's own thread, without waiting for a sweep. RunBlock
 * plays one block, MaxAbs tells silence from sound, and LockHolder makes the calibration's lock
 * unavailable.
 */
#include "CalibrationTestSupport.h"

#include "dsp/KelAudioBuffer.h"
#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscDocumentation.h"
#include "text/KelStringArray.h"
#include "utils/KelScopedLock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

using calibration_test::Access;
using calibration_test::ExpectBusy;
using calibration_test::Message;
using calibration_test::ResultsListener;
using Vorn::SpeakersDelayCalibration;

namespace
{
/** One block of silence-or-noise on the microphone; returns the outputs. */
kel::AudioBuffer<float> RunBlock(SpeakersDelayCalibration& calibration, unsigned int numSamples, float level = 0.25f)
{
    kel::AudioBuffer<float> in(1, numSamples);
    // The sign alternates from sample to sample, so the input is never silent at the default
    // level: a silent output then cannot come from a silent microphone.
    for (unsigned long s = 0; s < numSamples; ++s)
        in.GetWritePointer(0)[s] = (s % 2 == 0 ? level : -level);
    kel::AudioBuffer<float> out(calibration.GetNumOutputs(), numSamples);
    // The outputs start at 7 rather than 0. A channel that Process leaves untouched keeps a peak
    // of 7 and fails the silence checks, so these prove that the zeros were written.
    for (unsigned int c = 0; c < out.GetNumChannels(); ++c)
        for (unsigned long s = 0; s < numSamples; ++s)
            out.GetWritePointer(c)[s] = 7.0f;
    calibration.Process(out, in);
    return out;
}

/** Holds the calibration's lock on a thread of its own for the life of the object. */
class LockHolder
{
public:
    // Returns only once the other thread has the lock, so the caller can rely on it being taken
    // from the next statement on. The lambda keeps a reference to the calibration, which must
    // therefore outlive the holder.
    explicit LockHolder(const SpeakersDelayCalibration& calibration)
        : thread([this, &calibration] {
              const kel::ScopedLock lock(Access::lock(calibration));
              locked.set_value();
              // The lock lives on this thread's stack, so it stays held for as long as this wait
              // lasts and is released by the same thread that took it.
              released.get_future().wait();
          })
    {
        locked.get_future().wait();
    }
    // Lets the thread leave its wait and then joins it, so the lock is free again when the scope
    // of the holder ends. Joining first would hang, since the thread waits for the promise.
    ~LockHolder()
    {
        released.set_value();
        thread.join();
    }

private:
    // Both promises are declared before the thread: members are initialised in this order, and the
    // lambda uses them as soon as the thread starts.
    std::promise<void> locked;
    std::promise<void> released;
    std::thread thread;
};

double MaxAbs(const kel::AudioBuffer<float>& buffer, unsigned int channel)
{
    double peak = 0.0;
    for (unsigned long s = 0; s < buffer.GetNumSamples(); ++s)
        peak = std::max(peak, std::fabs(static_cast<double>(buffer.GetReadPointer(channel)[s])));
    return peak;
}
} // namespace

// Pins the defaults the other tests build on: a block size of 512, sweep order 16 and a sweep from
// 50 Hz. A change to one of them also changes expected values further down.
TEST(SpeakersDelayCalibration, ConstructionSetsUpTheMeasurement)
{
    SpeakersDelayCalibration calibration(3);
    EXPECT_EQ(calibration.GetNumInputs(), 1u);
    EXPECT_EQ(calibration.GetNumOutputs(), 3u);
    // -1 means that no run has been started; a run counts from 0, and a finished one stays at the
    // number of loudspeakers.
    EXPECT_EQ(calibration.GetCurrentSpeaker(), -1);
    EXPECT_FALSE(calibration.IsStartPending());
    EXPECT_FALSE(calibration.SupportsInplaceProcessing());
    // One channel, although there are three loudspeakers: only one of them plays at a time. The
    // length follows the block size, 512 here and 64 after the Configure below.
    EXPECT_EQ(Access::speakerOutput(calibration).GetNumChannels(), 1u);
    EXPECT_EQ(Access::speakerOutput(calibration).GetNumSamples(), 512u);

    const Vorn::SweepMeasurement& m = calibration.GetMeasurement();
    EXPECT_EQ(m.GetNumInputs(), 1u);
    EXPECT_EQ(m.GetMaxNumInputs(), 250u);
    EXPECT_EQ(m.GetSequenceOrder(), 16u);
    // The length is 2 to the power of the order: 2^16 = 65536 samples, and the pause after the
    // sweep is just as long.
    EXPECT_EQ(m.GetSweepLength(), 65536u);
    EXPECT_EQ(m.GetPause(), 65536u);
    EXPECT_EQ(m.GetNumCycles(), 1u);
    EXPECT_FALSE(m.IsBusy());

    const Vorn::Sweep& sweep = m.GetGenerator().GetSweep();
    EXPECT_EQ(sweep.method, Vorn::Sweep::logarithmic);
    EXPECT_TRUE(sweep.waveform);
    EXPECT_EQ(sweep.f0, 50.0);
    EXPECT_EQ(sweep.f1, 20000.0);
    EXPECT_EQ(sweep.phi, 0.0);
    EXPECT_EQ(sweep.fadeInLength, 0u);
    EXPECT_EQ(sweep.fadeOutLength, 0u);
    EXPECT_FALSE(sweep.filterEnabled);

    const Vorn::SweepMeasurement::Flags& flags = m.GetFlags();
    EXPECT_TRUE(flags.deconvolution);
    EXPECT_FALSE(flags.saveIr);
    EXPECT_FALSE(flags.saveRaw);
    EXPECT_FALSE(flags.saveSweep);
    EXPECT_FALSE(flags.saveSweepInverse);
    EXPECT_FALSE(flags.thdAnalysis);
    EXPECT_FALSE(flags.matlabExport);
    EXPECT_FALSE(flags.testMode);
    EXPECT_EQ(flags.repeat, 1u);

    // The measurement follows the processor's configuration.
    calibration.Configure(48000.0, 64, true);
    EXPECT_EQ(m.GetSamplerate(), 48000.0);
    EXPECT_EQ(m.GetMaxBlockSize(), 64u);
    EXPECT_EQ(Access::speakerOutput(calibration).GetNumSamples(), 64u);
}

// Covers the state before a first "/start", and the listener list with a duplicate and a null
// entry.
TEST(SpeakersDelayCalibration, FreshObjectIsSilentAndDumpsZeros)
{
    SpeakersDelayCalibration calibration(4);
    calibration_test::ConnectInlet(calibration, true);
    ResultsListener listener;
    calibration.AddListener(&listener);
    // The second registration of the same listener and the null one must have no effect: the dump
    // below is delivered once, not twice, and does not fail on the null.
    calibration.AddListener(&listener);
    calibration.AddListener(nullptr);

    for (int block = 0; block < 4; ++block)
    {
        const kel::AudioBuffer<float> out = RunBlock(calibration, 512);
        for (unsigned int c = 0; c < 4; ++c)
            EXPECT_EQ(MaxAbs(out, c), 0.0);
    }
    EXPECT_EQ(listener.Count(), 0u);

    EXPECT_TRUE(calibration.ProcessMessage(Message("/dump/results"), 0));
    ASSERT_EQ(listener.Count(), 1u);
    EXPECT_EQ(listener.Get()[0].compensation, std::vector<double>(4, 0.0));
    EXPECT_EQ(listener.Get()[0].measured, std::vector<double>(4, 0.0));

    calibration.RemoveListener(&listener);
    calibration.RemoveListener(nullptr);
    // The dump still counts as handled with nobody listening. The count stays at 1, so a single
    // removal was enough although the listener was added twice.
    EXPECT_TRUE(calibration.ProcessMessage(Message("/dump/results"), 0));
    EXPECT_EQ(listener.Count(), 1u);
}

// An order outside 8 to 23 is clamped and still counts as handled: 30 becomes 23, and 3 and 0
// become 8. A float is taken only if it is whole and not negative, so "12." passes while "12.5"
// and "-1." do not. Text, a missing argument or a second one is refused.
TEST(SpeakersDelayCalibration, SweepOrderMessage)
{
    const struct
    {
        // In the refused rows the order is 16, the default, which shows that the message left it
        // alone.
        kel::OscMessage message;
        bool handled;
        unsigned int order;
    } rows[] = {
        {Message("/sweep/order 12"), true, 12},
        {Message("/sweep/order 30"), true, 23},
        {Message("/sweep/order 3"), true, 8},
        {Message("/sweep/order 0"), true, 8},
        {Message("/sweep/order 12."), true, 12},
        {Message("/sweep/order 4294967308"), true, 12}, // 'h': the low 32 bits
        {Message("/sweep/order 12.5"), false, 16},
        {Message("/sweep/order -1"), false, 16},
        {Message("/sweep/order -1."), false, 16},
        {Message("/sweep/order twelve"), false, 16},
        {Message("/sweep/order \"12\""), false, 16},
        {Message("/sweep/order 12 13"), false, 16},
        {Message("/sweep/order"), false, 16},
    };
    for (const auto& row : rows)
    {
        // A new object for each row, so that an order accepted in one row cannot pass for the
        // untouched default in the next.
        SpeakersDelayCalibration calibration(1);
        EXPECT_EQ(calibration.ProcessMessage(row.message, 0), row.handled) << row.message.ToString().GetStdString();
        EXPECT_EQ(calibration.GetMeasurement().GetSequenceOrder(), row.order) << row.message.ToString().GetStdString();
    }

    // The order is the state, as an 'i'.
    SpeakersDelayCalibration calibration(1);
    EXPECT_TRUE(calibration.ProcessMessage(Message("/sweep/order 13"), 0));
    const kel::StringArray state = calibration.GetStateAsOscBundle(false).ToStringArray();
    // With false the state holds this one message and nothing else; the default argument used
    // below adds further entries to it.
    EXPECT_EQ(kel_test::TextsOf(state), std::vector<std::string>{"/sweep/order 13"});
    const kel::OscBundle full = calibration.GetStateAsOscBundle();
    EXPECT_GT(full.ToStringArray().Size(), 1u);
}

// Refused here means that ProcessMessage returns false, unlike the busy refusals further down.
// "/start" and "/dump/results" take no argument, so one argument too many is enough to refuse
// them.
TEST(SpeakersDelayCalibration, MessagesItDoesNotTake)
{
    SpeakersDelayCalibration calibration(2);
    for (const char* text : {"/start 1", "/start \"now\"", "/dump/results 0", "/sweep/f0 100", "/sweep/f1 1000",
                             "/options/saveir 1", "/options/mode test", "/channel/number 2", "/driver/name x",
                             "/stop", "/nothing"})
        EXPECT_FALSE(calibration.ProcessMessage(Message(text), 0)) << text;
    EXPECT_EQ(calibration.GetCurrentSpeaker(), -1);
    EXPECT_FALSE(calibration.IsStartPending());
    // The measurement has a sweep with an f0 of its own, but "/sweep/f0 100" sent to the
    // calibration must not get through to it: the start frequency is still 50.
    EXPECT_EQ(calibration.GetMeasurement().GetGenerator().GetSweep().f0, 50.0);

    // The common and "/dsp" vocabulary is the framework's.
    EXPECT_TRUE(calibration.ProcessMessage(Message("/dsp/samplerate 48000"), 0));
    EXPECT_EQ(calibration.GetSamplerate(), 48000.0);
    // The new rate has to reach the inner measurement as well, since both must agree on how many
    // samples make a millisecond.
    EXPECT_EQ(calibration.GetMeasurement().GetSamplerate(), 48000.0);
}

// No block runs in this test, so the start stays pending throughout and the measurement never
// becomes busy. That is why Start() may be called again and again here.
TEST(SpeakersDelayCalibration, StartSelectsTheFirstSpeakerAndRestarts)
{
    SpeakersDelayCalibration calibration(3);
    EXPECT_TRUE(calibration.ProcessMessage(Message("/start"), 0));
    EXPECT_EQ(calibration.GetCurrentSpeaker(), 0);
    EXPECT_TRUE(calibration.IsStartPending());

    // Due(0) restarts; so does a stopped run.
    calibration.Start();
    EXPECT_EQ(calibration.GetCurrentSpeaker(), 0);
    calibration.InterruptMeasurement();
    // Without a block to wait for, the stop takes effect at once: it withdraws the pending start
    // but leaves the selected loudspeaker as it is.
    EXPECT_TRUE(calibration.IsStopped());
    EXPECT_FALSE(calibration.IsStartPending());
    calibration.Start();
    EXPECT_FALSE(calibration.IsStopped());
    EXPECT_TRUE(calibration.IsStartPending());
    EXPECT_EQ(calibration.GetCurrentSpeaker(), 0);
}

TEST(SpeakersDelayCalibration, StopsThatStoreTheirCountsOutOfOrderKeepTheLargest)
{
    // Two "/stop"s on other threads read the queue's count, one before the "/start" (element 2)
    // was queued and one after, and store what they read in either order: the start is stopped as
    // it is handled. Counts read before it leave it running.
    struct Row
    {
        const char* name;
        std::vector<unsigned long long> stored; ///< the counts in the order the stops store them
        bool runs;
    };
    // "/sweep/order" is element 1 of the queue and "/start" element 2, so a stop covers the start
    // if the largest stored count is at least 2. With {2, 1} a plain overwrite would leave 1 and
    // let the run go on; keeping the maximum leaves 2 and stops it. With {1, 0} the maximum is 1,
    // and the start survives.
    const std::vector<Row> rows = {
        {"the later count stored first", {2, 1}, false},
        {"the later count stored last", {1, 2}, false},
        {"both counts before the start", {1, 0}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SpeakersDelayCalibration calibration(2);
        calibration.Configure(44100.0, 128, true);
        calibration_test::ConnectInlet(calibration, true);
        // Queued first to make "/start" the second element. Its order is also checked after the
        // block: a stop that covers both elements cancels the run, not the change of order.
        EXPECT_TRUE(calibration.ProcessOsc(Message("/sweep/order 9"), 0, true));
        EXPECT_TRUE(calibration.ProcessOsc(Message("/start"), 0, true));
        ASSERT_EQ(calibration.GetNumQueued(), 2u);
        // Stores chosen counts through the test access, which reproduces both orders of two racing
        // threads on a single thread.
        for (const unsigned long long count : row.stored)
            Access::stop(calibration, count);
        // The block takes the queue, then plays.
        kel::AudioBuffer<float> in(1, 128);
        kel::AudioBuffer<float> out(2, 128);
        calibration.Perform(out, in);
        EXPECT_EQ(calibration.GetMeasurement().GetSequenceOrder(), 9u);
        EXPECT_EQ(calibration.IsStopped(), !row.runs);
        // Order 9 gives a sweep of 512 samples, four blocks of 128, so a run that was allowed to
        // start is still measuring after this one block.
        EXPECT_EQ(calibration.GetMeasurement().IsMeasuring(), row.runs);
        EXPECT_EQ(MaxAbs(out, 0) > 0.0, row.runs);
        calibration.InterruptMeasurement();
    }
}

// 48 samples make a millisecond at this rate: 96 / 48 = 2.0, 264 / 48 = 5.5 and 144 / 48 = 3.0.
// The compensation is the largest delay minus the loudspeaker's own: 5.5 - 2.0 = 3.5, 0.0 for the
// latest one, and 5.5 - 3.0 = 2.5.
TEST(SpeakersDelayCalibration, DelaysFromTimesOfArrival)
{
    // 2.0, 5.5 and 3.0 ms at 48 kHz.
    SpeakersDelayCalibration calibration(3);
    calibration.Configure(48000.0, 64, true);
    ResultsListener first, second;
    calibration.AddListener(&first);
    calibration.AddListener(&second);
    calibration.Start();

    const kel::Vector<unsigned long long> none;
    for (unsigned long long toa : {96ull, 264ull, 144ull})
    {
        kel::Vector<unsigned long long> arrivals;
        arrivals.PushBack(toa);
        arrivals.PushBack(5); // only the first microphone counts
        // Checked before each of the three calls: the listeners hear nothing until the last
        // loudspeaker has been measured.
        EXPECT_EQ(first.Count(), 0u);
        calibration.DeconvolutionIsFinished(calibration.GetMeasurement(), arrivals);
    }
    // One past the last index, which marks a finished run and keeps its results available for a
    // dump.
    EXPECT_EQ(calibration.GetCurrentSpeaker(), 3);
    for (const ResultsListener* listener : {&first, &second})
    {
        ASSERT_EQ(listener->Count(), 1u);
        EXPECT_EQ(listener->Get()[0].measured, (std::vector<double>{2.0, 5.5, 3.0}));
        EXPECT_EQ(listener->Get()[0].compensation, (std::vector<double>{3.5, 0.0, 2.5}));
    }

    // Idle(N): a late handler changes nothing; "/dump/results" sends the same lists again.
    calibration.DeconvolutionIsFinished(calibration.GetMeasurement(), none);
    EXPECT_EQ(calibration.GetCurrentSpeaker(), 3);
    EXPECT_TRUE(calibration.ProcessMessage(Message("/dump/results"), 0));
    ASSERT_EQ(first.Count(), 2u);
    EXPECT_EQ(first.Get()[1].measured, first.Get()[0].measured);
    EXPECT_EQ(first.Get()[1].compensation, first.Get()[0].compensation);
}

// The handler outside the plain sequence: before a start, without arrivals, after a stop and after
// a change of rate. In each case it must neither fail nor store a delay that does not belong to
// the run.
TEST(SpeakersDelayCalibration, HandlerEdgeCases)
{
    kel::Vector<unsigned long long> arrivals;
    arrivals.PushBack(4410);

    // 4410 samples at 44100 Hz; one loudspeaker is never compensated.
    SpeakersDelayCalibration one(1);
    ResultsListener listener;
    one.AddListener(&listener);
    one.DeconvolutionIsFinished(one.GetMeasurement(), arrivals); // idle: ignored
    EXPECT_EQ(one.GetCurrentSpeaker(), -1);
    one.Start();
    one.DeconvolutionIsFinished(one.GetMeasurement(), arrivals);
    ASSERT_EQ(listener.Count(), 1u);
    // 4410 / 44100 s = 100 ms. The only loudspeaker is also the latest one, so its compensation is
    // 100 - 100 = 0.
    EXPECT_EQ(listener.Get()[0].measured, std::vector<double>{100.0});
    EXPECT_EQ(listener.Get()[0].compensation, std::vector<double>{0.0});

    // No arrival (no microphone) counts as 0 ms; between loudspeakers "/dump/results" sends the
    // partial lists.
    SpeakersDelayCalibration three(3);
    ResultsListener partial;
    three.AddListener(&partial);
    three.Start();
    three.DeconvolutionIsFinished(three.GetMeasurement(), kel::Vector<unsigned long long>());
    three.DeconvolutionIsFinished(three.GetMeasurement(), arrivals);
    EXPECT_EQ(three.GetCurrentSpeaker(), 2);
    EXPECT_TRUE(three.IsStartPending());
    EXPECT_TRUE(three.ProcessMessage(Message("/dump/results"), 0));
    ASSERT_EQ(partial.Count(), 1u);
    EXPECT_EQ(partial.Get()[0].measured, (std::vector<double>{0.0, 100.0, 0.0}));
    // The compensation is still zero although 0 and 100 ms are already known: it is worked out
    // only after the last loudspeaker, because a later one could raise the maximum.
    EXPECT_EQ(partial.Get()[0].compensation, (std::vector<double>{0.0, 0.0, 0.0}));

    // Stopped: the handler stores nothing and selects nothing.
    three.InterruptMeasurement();
    three.DeconvolutionIsFinished(three.GetMeasurement(), arrivals);
    EXPECT_EQ(three.GetCurrentSpeaker(), 2);
    EXPECT_FALSE(three.IsStartPending());
    EXPECT_EQ(three.GetMeasuredDelays()[2], 0.0);
    EXPECT_EQ(partial.Count(), 1u);

    // "/start" zeroes the results.
    three.Start();
    EXPECT_EQ(three.GetMeasuredDelays().GetItems(), std::vector<double>(3, 0.0));

    // A rate changed since the run's first block (a change before it does not count): nothing
    // stored, the run stops.
    three.SetSamplerate(48000.0, false);
    calibration_test::ConnectInlet(three, true);
    // This first block ties the run to 48000 Hz. The change made just before it, after Start(), is
    // therefore no reason to stop, as the next check shows.
    RunBlock(three, 512);
    EXPECT_FALSE(three.IsStopped());
    three.SetSamplerate(44100.0, false);
    // No block runs between the change of rate and this call, so the handler itself has to notice
    // that the rate is no longer that of the run's first block.
    three.DeconvolutionIsFinished(three.GetMeasurement(), arrivals);
    // Still 0: the handler did not move on to loudspeaker 1, and the arrival was not stored.
    EXPECT_EQ(three.GetCurrentSpeaker(), 0);
    EXPECT_TRUE(three.IsStopped());
    EXPECT_EQ(three.GetMeasuredDelays()[0], 0.0);
    three.InterruptMeasurement();
}

TEST(SpeakersDelayCalibration, OnlyTheCurrentSpeakerPlays)
{
    SpeakersDelayCalibration calibration(3);
    calibration.Configure(44100.0, 256, true);
    calibration_test::ConnectInlet(calibration, true);
    calibration.Start();
    // Speaker 1 selected.
    kel::Vector<unsigned long long> arrivals;
    arrivals.PushBack(10);
    // Completes loudspeaker 0 without playing it, so the first block below already belongs to
    // loudspeaker 1. With the middle one selected, a wrong channel on either side would show.
    calibration.DeconvolutionIsFinished(calibration.GetMeasurement(), arrivals);
    ASSERT_EQ(calibration.GetCurrentSpeaker(), 1);

    const kel::AudioBuffer<float> out = RunBlock(calibration, 256);
    EXPECT_TRUE(calibration.GetMeasurement().IsMeasuring());
    EXPECT_FALSE(calibration.IsStartPending());
    EXPECT_EQ(MaxAbs(out, 0), 0.0);
    EXPECT_GT(MaxAbs(out, 1), 0.1);
    EXPECT_EQ(MaxAbs(out, 2), 0.0);
    // The sweep as the generator makes it.
    const kel::Vector<double>& sweep = calibration.GetMeasurement().GetGenerator().GetSweepSamples();
    // The sweep starts at the first sample of the block that takes the pending start, without an
    // offset, and reaches the output unscaled; it is only converted to float.
    for (unsigned long s = 0; s < 256; ++s)
        ASSERT_EQ(out.GetReadPointer(1)[s], static_cast<float>(sweep[s])) << s;

    // A block shorter than the maximum.
    const kel::AudioBuffer<float> shortBlock = RunBlock(calibration, 100);
    // The block before used samples 0 to 255, so this one must go on at 256 even though it is
    // shorter than the configured 256 samples.
    EXPECT_EQ(shortBlock.GetReadPointer(1)[0], static_cast<float>(sweep[256]));
    EXPECT_EQ(MaxAbs(shortBlock, 0) + MaxAbs(shortBlock, 2), 0.0);

    // While another thread holds the lock the block is silent and the measurement stands still.
    const unsigned int position = calibration.GetMeasurement().GetGenerator().GetReadIndex();
    {
        const LockHolder holder(calibration);
        // Process must not wait for the lock: the holder gives it up only at the end of this
        // scope, so a waiting block would hang the test. It writes silence instead, and the
        // unchanged read index shows that no part of the sweep is skipped.
        const kel::AudioBuffer<float> blocked = RunBlock(calibration, 256);
        EXPECT_EQ(MaxAbs(blocked, 0) + MaxAbs(blocked, 1) + MaxAbs(blocked, 2), 0.0);
        EXPECT_EQ(calibration.GetMeasurement().GetGenerator().GetReadIndex(), position);
    }

    // So is a block without a cord on the microphone inlet.
    calibration_test::ConnectInlet(calibration, false);
    const kel::AudioBuffer<float> unplugged = RunBlock(calibration, 256);
    EXPECT_EQ(MaxAbs(unplugged, 1), 0.0);
    // The index is still the one read before the locked block, so neither kind of silent block
    // used up any of the sweep.
    EXPECT_EQ(calibration.GetMeasurement().GetGenerator().GetReadIndex(), position);

    calibration.InterruptMeasurement();
}

// A "/start" without a microphone cord is accepted and kept, not refused or dropped. Three blocks
// pass in silence, and the first block after the cord is connected begins the sweep with no second
// message.
TEST(SpeakersDelayCalibration, StartWaitsForAConnectedInlet)
{
    SpeakersDelayCalibration calibration(2);
    calibration.Configure(44100.0, 128, true);
    calibration_test::ConnectInlet(calibration, false);
    EXPECT_TRUE(calibration.ProcessMessage(Message("/start"), 0));
    for (int block = 0; block < 3; ++block)
    {
        const kel::AudioBuffer<float> out = RunBlock(calibration, 128);
        EXPECT_EQ(MaxAbs(out, 0), 0.0);
    }
    EXPECT_TRUE(calibration.IsStartPending());
    EXPECT_FALSE(calibration.GetMeasurement().IsBusy());

    calibration_test::ConnectInlet(calibration, true);
    const kel::AudioBuffer<float> out = RunBlock(calibration, 128);
    EXPECT_FALSE(calibration.IsStartPending());
    EXPECT_TRUE(calibration.GetMeasurement().IsMeasuring());
    EXPECT_GT(MaxAbs(out, 0), 0.0);
    calibration.InterruptMeasurement();
}

// Two separate reasons for a refusal: a measurement in progress, and a lock held by another
// thread. Each is set up without the other, so that each is tested on its own.
TEST(SpeakersDelayCalibration, BusyRefusals)
{
    SpeakersDelayCalibration calibration(2);
    calibration.Configure(44100.0, 128, true);
    calibration_test::ConnectInlet(calibration, true);
    ResultsListener listener;
    calibration.AddListener(&listener);
    calibration.Start();
    // Start() alone does not make the measurement busy; this block begins the recording.
    RunBlock(calibration, 128);
    ASSERT_TRUE(calibration.GetMeasurement().IsBusy());

    // The list includes messages that are not valid at all: "/start 1" and "/nothing" return false
    // when idle but are refused as busy here, so the busy check comes before the message is
    // examined.
    for (const char* text : {"/start", "/sweep/order 12", "/dump/results", "/sweep/f0 100", "/start 1", "/nothing"})
        ExpectBusy([&] { calibration.ProcessMessage(Message(text), 0); }, text);
    ExpectBusy([&] { calibration.Start(); }, "Start");
    ExpectBusy([&] { calibration.SetSequenceOrder(12); }, "SetSequenceOrder");
    EXPECT_EQ(calibration.GetMeasurement().GetSequenceOrder(), 16u);
    EXPECT_EQ(listener.Count(), 0u);
    // The common vocabulary still answers.
    EXPECT_TRUE(calibration.ProcessMessage(Message("/dsp/mute 0"), 0));

    // While the completion handler (or another thread) holds the lock, the messages are refused too.
    calibration.InterruptMeasurement();
    // A running measurement acts on the interruption in its next block. Without this one it would
    // still be busy, and the refusals below would not prove anything about the lock.
    RunBlock(calibration, 128);
    ASSERT_FALSE(calibration.GetMeasurement().IsBusy());
    {
        const LockHolder holder(calibration);
        for (const char* text : {"/start", "/sweep/order 12", "/dump/results"})
            ExpectBusy([&] { calibration.ProcessMessage(Message(text), 0); }, text);
    }
    // The same message goes through once the holder is gone, so the refusals had no lasting
    // effect.
    EXPECT_TRUE(calibration.ProcessMessage(Message("/sweep/order 12"), 0));
    EXPECT_EQ(calibration.GetMeasurement().GetSequenceOrder(), 12u);
}

TEST(SpeakersDelayCalibration, Documentation)
{
    SpeakersDelayCalibration calibration(1);
    const kel::OscDocumentation own = calibration.GetOscDocumentation(false);
    const kel::StringArray all = calibration.GetOscDocumentation(true).GetAllPatterns();
    ASSERT_GE(own.GetNumEntries(), 3u);
    const struct
    {
        const char* pattern;
        const char* types;
        const char* description;
    } rows[] = {
        {"/sweep/order", "u", "set sweep order"},
        {"/start", "", "start a new calibration"},
        {"/dump/results", "", "dump the last results"},
    };
    // The calibration's own entries come first and in exactly this order, which the comparison by
    // index relies on.
    for (unsigned long i = 0; i < 3; ++i)
    {
        const kel::OscDocumentation::Entry& entry = own.GetEntry(i);
        // Type letters are stored in a form of the documentation's own, so the expected ones go
        // through Add as well and are compared in that form. The description "x" is a filler that
        // is not compared.
        kel::OscDocumentation expected;
        expected.Add(kel::OscAddressPattern(rows[i].pattern), kel::String(rows[i].types), "x", kel::String());
        EXPECT_EQ(entry.pattern.GetText().GetStdString(), rows[i].pattern);
        EXPECT_EQ(entry.types, expected.GetEntry(0).types) << rows[i].pattern;
        EXPECT_EQ(entry.description.GetStdString(), rows[i].description);
    }
    // With true the list also includes patterns beyond the three own ones checked above.
    EXPECT_GT(all.Size(), 3u);

    const kel::MaxMspDocumentation doc = calibration.GetMaxMspDocumentation();
    EXPECT_EQ(doc.digest.GetStdString(), "Measurement of propagation delays");
    EXPECT_EQ(doc.references.GetStdString(), "");
    // Compared letter for letter, including the name that appears twice, so an edit to the text in
    // the class needs the same edit here.
    EXPECT_EQ(doc.seeAlso.GetStdString(),
              "vorn5.vadud~, vorn5.vaduvoviz.azov~, vorn5.zevez.azeruda, vorn5.rvk~, vorn5.zevez.azeruda");
    EXPECT_EQ(
        doc.description.GetStdString(),
        "In general you want to time align your speaker setup so that all speakers are in phase according to a given "
        "reference position (usually in the middle of the room).<br/><br/> This means you have to compensate for "
        "variations in propagation delays between speakers. To do so, you could either rely on geometrical "
        "coordinates (see <o>vorn5.vadud~</o>), or measure the actual propagation delays in the reference "
        "position.<br/><br/>In this case, you can use vorn5.vavozuzov.ovize to measure and calculate the appropriate "
        "delays. Basic protocol for measuring delays with vorn5.vavozuzov.ovize~ involves placing a omni-directional "
        "microphone in the desired reference position; vorn5.vavozuzov.ovize~ will emit a test signal sequentially on "
        "each speaker and measure the propagation delay based on the received signals on the microphone.<br/><br/>"
        "When the measurement is done, the object outputs the estimated correction delays that must be used to "
        "re-align the speaker signals.<br/>All speakers will be aligned according to the maximum delay detected; i.e. "
        "the speaker with the longest delay becomes the reference delay. <br/>All other speakers are offset by the "
        "channel with the largest latency.");
    EXPECT_EQ(calibration.GetMaxMspDigest().GetStdString(), "Measurement of propagation delays");
}
