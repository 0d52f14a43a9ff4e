/*
 * Drives a sweep generator through its setters and OSC messages and checks what it plays, stores
 * and reports. Settings mark the sweep out of date. "/start" or an explicit update then computes
 * the samples and their inverse, and block processing plays them as cycles of sweep plus pause.
 * Expected samples come from the same sweep law on the same time grid, so samples are compared
 * exactly, without a tolerance. Tests that read samples or render sound must first trigger that
 * regeneration, because a setting alone leaves the old samples in place.
 */
#include "measurements/VornSweepGenerator.h"

#include "common/KelException.h"
#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

#include "AllocationCount.h"
#include "MeasurementProbes.h"
#include "MeasurementTestSupport.h"
#include "OscInterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Vorn::Sweep;
using Vorn::SweepGenerator;
using namespace dsp_test;

namespace
{
using Console = osc_test::ConsoleJournal;
using osc_test::MessageOf;


// Hands the message straight to the generator with a default flag. The result tells whether the
// message was handled; an exception raised by a setting or a regeneration passes through to the
// test.
bool Send(SweepGenerator& generator, const kel::OscMessage& message)
{
    return generator.ProcessMessage(message, kel::MessageFlag());
}

/** n output samples of the generator, in blocks of the given size. */
std::vector<float> Render(SweepGenerator& generator, unsigned long n, unsigned int block = 64)
{
    // Playback state lives in the generator, so consecutive calls continue where the last one
    // stopped.
    std::vector<float> out;
    kel::AudioBuffer<float> output(1, block);
    // The input stays empty because the generator has no input channels.
    const kel::AudioBuffer<float> input;
    while (out.size() < n)
    {
        // The last block is shortened so that exactly n samples are consumed and the play position
        // afterwards is known. With n = 3000 and blocks of 64, 46 full blocks give 2944 samples
        // and the last one holds 56.
        const unsigned int count = static_cast<unsigned int>(std::min<unsigned long>(block, n - out.size()));
        output.Resize(1, count);
        generator.Process(output, input);
        out.insert(out.end(), output.GetReadPointer(0), output.GetReadPointer(0) + count);
    }
    return out;
}

/** The sweep of the generator's settings over L samples at the rate, as the generator makes it. */
std::vector<double> ExpectedSweep(Sweep sweep, unsigned int L, double rate)
{
    // The grid is i / rate, ending at (L - 1) / rate and not at L / rate. It has to be built the
    // same way as in the generator, since the callers compare the results bit for bit. L must be
    // at least 1.
    kel::Vector<double> t = kel::Vector<double>::Linspace(0.0, (L - 1) / rate, L);
    std::vector<double> out(L);
    sweep.Generate(out.data(), t.Data(), L);
    return out;
}

// Gives one text per message in bundle order, so that whole states can be compared and single
// settings picked by position, such as index 3 for "/t1".
std::vector<std::string> StateLines(const kel::OscBundle& bundle)
{
    return kel_test::TextsOf(bundle.ToStringArray());
}
} // namespace

//==============================================================================
TEST(SweepGenerator, NewGeneratorIsSilentUntilStarted)
{
    SweepGenerator generator;
    EXPECT_EQ(generator.GetNumInputs(), 0u);
    EXPECT_EQ(generator.GetNumOutputs(), 1u);
    EXPECT_EQ(generator.GetSamplerate(), 44100.0);
    EXPECT_EQ(generator.GetMaxBlockSize(), 512u);
    EXPECT_EQ(generator.GetLength(), 1024u);
    EXPECT_EQ(generator.GetCycles(), 1u);
    EXPECT_EQ(generator.GetPause(), 0u);
    EXPECT_FALSE(generator.IsPlaying());
    // No sweep has been made yet, so the mark is set from construction on.
    EXPECT_TRUE(generator.IsSweepOutOfDate());

    for (float v : Render(generator, 3000))
        ASSERT_EQ(v, 0.0f);

    // Starting regenerates whatever is out of date, here both the sweep and its inverse. The
    // inverse has twice the sweep length: 2 * 1024 = 2048.
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    EXPECT_FALSE(generator.IsSweepOutOfDate());
    EXPECT_FALSE(generator.IsInverseOutOfDate());
    EXPECT_EQ(generator.GetInverseSamples().Size(), 2048u);

    Sweep law; // the default logarithmic sine sweep: 0 to 22050 Hz, t1 = 1 s
    const std::vector<double> expected = ExpectedSweep(law, 1024, 44100.0);
    // Blocks of 100 do not divide 1024, so the sweep ends inside a block: sample 1024 is at offset
    // 24 of the eleventh block, and the rest of that block must be silent.
    const std::vector<float> out = Render(generator, 3000, 100);
    for (unsigned int i = 0; i < 1024; ++i)
        ASSERT_EQ(out[i], static_cast<float>(expected[i])) << i;
    for (unsigned int i = 1024; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    // One cycle without a pause lasts 1024 samples, so 3000 samples run well past the end.
    EXPECT_FALSE(generator.IsPlaying());
}

TEST(SweepGenerator, PlayStepsRepeatSweepAndPause)
{
    // Sweep length and pause in samples, and the number of cycles.
    struct Row
    {
        unsigned int L, P, C;
    };
    // The lengths are powers of two, which the inverse needs, down to a single sample. The rows
    // include no pause, a single cycle and zero cycles, where starting must play nothing.
    const Row rows[] = {{4, 2, 2}, {4, 0, 3}, {8, 3, 1}, {1, 1, 4}, {2, 0, 1}, {4, 2, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE("L " + std::to_string(row.L) + " P " + std::to_string(row.P) + " C " + std::to_string(row.C));
        SweepGenerator generator;
        // The setter takes seconds while "/t1" takes samples. Here t1 is the duration of the sweep
        // itself, so that short sweeps still run through their frequency range.
        generator.SetT1(row.L / 44100.0);
        ASSERT_TRUE(Send(generator, MessageOf("/length", row.L)));
        ASSERT_TRUE(Send(generator, MessageOf("/pause", row.P)));
        ASSERT_TRUE(Send(generator, MessageOf("/cycles", row.C)));
        generator.UpdateNow();
        const kel::Vector<double>& s = generator.GetSweepSamples();
        ASSERT_EQ(s.Size(), row.L);

        // A pause follows each cycle, the last one included. For L 4, P 2, C 2 this gives 4 sweep
        // samples, 2 zeros, 4 sweep samples and 2 zeros, 12 in total.
        std::vector<float> expected;
        for (unsigned int c = 0; c < row.C; ++c)
        {
            for (unsigned int i = 0; i < row.L; ++i)
                expected.push_back(static_cast<float>(s[i]));
            expected.insert(expected.end(), row.P, 0.0f);
        }
        // Seven further zeros check that the generator falls silent after the sequence and does
        // not wrap into another cycle.
        expected.insert(expected.end(), 7, 0.0f);

        // Any block partition gives the same sequence.
        for (unsigned int block : {1u, 3u, 64u})
        {
            // Each start rewinds to the first sample of the first cycle, so the three partitions
            // can be compared with one expected sequence.
            ASSERT_TRUE(Send(generator, MessageOf("/start")));
            EXPECT_EQ(Render(generator, expected.size(), block), expected) << block;
            EXPECT_FALSE(generator.IsPlaying());
            // At the end the counter equals the number of cycles, also for zero cycles, where the
            // sequence is over as soon as it starts.
            EXPECT_EQ(generator.GetCycleCounter(), row.C);
        }

        // The whole sequence at once: idle afterwards, read index L (0 without a pause).
        kel::AudioBuffer<float> total;
        generator.GetTotalSignal(total);
        ASSERT_EQ(total.GetNumChannels(), 1u);
        ASSERT_EQ(total.GetNumSamples(), (row.L + row.P) * row.C);
        // The total signal stops after the last pause, so the seven extra zeros are left out of
        // the comparison.
        EXPECT_EQ(std::vector<float>(total.GetReadPointer(0), total.GetReadPointer(0) + total.GetNumSamples()),
                  std::vector<float>(expected.begin(), expected.end() - 7));
        EXPECT_EQ(generator.GetCycleCounter(), row.C);
        // With zero cycles nothing is read, so the read index is not checked.
        if (row.C > 0)
        {
            EXPECT_EQ(generator.GetReadIndex(), row.P > 0 ? row.L : 0u);
        }
        // Fetching the total signal must not leave a sequence armed that the next blocks would
        // play.
        for (float v : Render(generator, 20))
            ASSERT_EQ(v, 0.0f);
    }
}

// The inverse is computed over 2L points at once, a power of two: other lengths still play.
TEST(SweepGenerator, LengthsWithoutAnInverse)
{
    SweepGenerator generator;
    // Five samples is a valid sweep length but not a power of two, so the sweep succeeds and just
    // the inverse fails.
    generator.SetT1(5 / 44100.0);
    ASSERT_TRUE(Send(generator, MessageOf("/length", 5)));
    try
    {
        Send(generator, MessageOf("/start"));
        // Reached if no exception was raised, which would otherwise let the test pass unnoticed.
        ADD_FAILURE();
    }
    catch (const kel::Exception& e)
    {
        EXPECT_STREQ(e.what(), "cannot compute the inverse sweep: the sweep length must be a power of two (5)");
    }
    // The inverse keeps its mark after the failure, which is why the explicit update further down
    // throws again. The sweep was made before the error and playback was armed, so the five
    // samples are still heard.
    EXPECT_TRUE(generator.IsInverseOutOfDate());
    ASSERT_EQ(generator.GetSweepSamples().Size(), 5u);
    const std::vector<float> out = Render(generator, 8);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], static_cast<float>(generator.GetSweepSamples()[i]));
    EXPECT_FALSE(generator.IsPlaying());
    EXPECT_THROW(generator.UpdateNow(), kel::Exception);
    // Changing to a power of two is enough to recover: the next update makes an inverse of 2 * 8 =
    // 16 samples.
    ASSERT_TRUE(Send(generator, MessageOf("/length", 8)));
    generator.UpdateNow();
    EXPECT_EQ(generator.GetInverseSamples().Size(), 16u);
}

TEST(SweepGenerator, TotalSignalOfTheCalibrationSequence)
{
    SweepGenerator generator;
    // Sweep and pause have equal lengths and one cycle is the default, so the total is 65536 +
    // 65536 = 131072 samples, the second half silent.
    generator.SetLength(65536);
    generator.SetPause(65536);
    generator.SetT1(65536 / 44100.0);
    generator.SetF0(50);
    generator.SetF1(20000);
    EXPECT_TRUE(generator.IsSweepOutOfDate());
    // Rendering the total signal regenerates an outdated sweep by itself; no start or update is
    // needed before it.
    const kel::AudioBuffer<float>& total = generator.RenderTotalSignal();
    EXPECT_FALSE(generator.IsSweepOutOfDate());
    ASSERT_EQ(total.GetNumSamples(), 131072u);
    const float* x = total.GetReadPointer(0);
    for (unsigned int i = 0; i < 65536; ++i)
        ASSERT_EQ(x[i], static_cast<float>(generator.GetSweepSamples()[i]));
    for (unsigned int i = 65536; i < 131072; ++i)
        ASSERT_EQ(x[i], 0.0f);
    // The read index stays at the sweep length during the pause and keeps that value when the
    // sequence ends there.
    EXPECT_EQ(generator.GetReadIndex(), 65536u);
    EXPECT_FALSE(generator.IsPlaying());
}

TEST(SweepGenerator, ProcessAllocatesNothing)
{
    measurement_test::StartLibraryAsTheObjectDoes();
    SweepGenerator generator;
    generator.SetPause(100);
    generator.SetCycles(3);
    generator.UpdateNow();
    // Buffers are allocated and the sequence is started before the counter is read, so that the
    // count covers the processing alone.
    kel::AudioBuffer<float> output(2, 512);
    const kel::AudioBuffer<float> input;
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    const long before = kel_test::AllocationsOfThisThread();
    // Twenty blocks of 512 are 10240 samples, while the sequence lasts 3 * (1024 + 100) = 3372.
    // The loop therefore passes through sweeps, pauses, the end of the sequence and the idle
    // state.
    for (int i = 0; i < 20; ++i)
        generator.Process(output, input);
    EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
}

//==============================================================================
TEST(SweepGenerator, MessagesClampAndStop)
{
    SweepGenerator generator;
    struct Row
    {
        kel::OscMessage message;
        bool handled;
    };
    // "/repeat" and "/cycles" set the same count, limited to 100. A floating-point argument is
    // accepted as a count if it is whole, as 7.0 below.
    EXPECT_TRUE(Send(generator, MessageOf("/repeat", 150)));
    EXPECT_EQ(generator.GetCycles(), 100u);
    EXPECT_TRUE(Send(generator, MessageOf("/cycles", 7.0)));
    EXPECT_EQ(generator.GetCycles(), 7u);
    EXPECT_TRUE(Send(generator, MessageOf("/pause", 6000000)));
    EXPECT_EQ(generator.GetPause(), 5760000u);
    EXPECT_TRUE(Send(generator, MessageOf("/pause", 0)));
    // The upper frequency is held between 8000 and 384000 Hz and the lower one between 0 and
    // 384000 Hz. Each is clamped on its own, so f0 may end up above f1 until the regeneration
    // checks the pair.
    EXPECT_TRUE(Send(generator, MessageOf("/f1", 100)));
    EXPECT_EQ(generator.GetSweep().f1, 8000.0);
    EXPECT_TRUE(Send(generator, MessageOf("/f1", 500000.0)));
    EXPECT_EQ(generator.GetSweep().f1, 384000.0);
    EXPECT_TRUE(Send(generator, MessageOf("/f1", 0)));
    EXPECT_EQ(generator.GetSweep().f1, 8000.0); // no "0 means Nyquist" rule here
    EXPECT_TRUE(Send(generator, MessageOf("/f0", -5)));
    EXPECT_EQ(generator.GetSweep().f0, 0.0);
    EXPECT_TRUE(Send(generator, MessageOf("/f0", 400000.0f)));
    EXPECT_EQ(generator.GetSweep().f0, 384000.0);
    EXPECT_TRUE(Send(generator, MessageOf("/gain", 2)));
    EXPECT_EQ(generator.GetSweep().gain, 1.0);
    EXPECT_TRUE(Send(generator, MessageOf("/gain", -0.5)));
    EXPECT_EQ(generator.GetSweep().gain, 0.0);
    // The phase is stored as sent, neither clamped nor wrapped to one turn.
    EXPECT_TRUE(Send(generator, MessageOf("/phi", -720.5)));
    EXPECT_EQ(generator.GetSweep().phi, -720.5);
    EXPECT_TRUE(Send(generator, MessageOf("/length", 10000000)));
    EXPECT_EQ(generator.GetLength(), 10000000u);
    EXPECT_TRUE(Send(generator, MessageOf("/length", static_cast<long long>(0x100000400LL))));
    EXPECT_EQ(generator.GetLength(), 1024u); // the low 32 bits

    // "/t1" arrives in samples and is stored in seconds at the current rate: 22050 / 44100 = 0.5.
    EXPECT_TRUE(Send(generator, MessageOf("/t1", 44100)));
    EXPECT_EQ(generator.GetSweep().t1, 1.0);
    EXPECT_TRUE(Send(generator, MessageOf("/t1", 22050.0)));
    EXPECT_EQ(generator.GetSweep().t1, 0.5);

    // Type names are matched without regard to case or enclosing quotes, and "log" is accepted as
    // a short form.
    EXPECT_TRUE(Send(generator, MessageOf("/type", kel::String("quadratic"))));
    EXPECT_EQ(generator.GetSweep().method, Sweep::quadratic);
    EXPECT_TRUE(Send(generator, MessageOf("/type", kel::String("\"LOG\""))));
    EXPECT_EQ(generator.GetSweep().method, Sweep::logarithmic);

    // The flag is true for sine. Just the exact text "cosine" clears it; "Cosine" and "sin" both
    // select sine. Cosine is set again before "sin" so that the switch back is visible.
    EXPECT_TRUE(Send(generator, MessageOf("/waveform", kel::String("cosine"))));
    EXPECT_FALSE(generator.GetSweep().waveform);
    EXPECT_TRUE(Send(generator, MessageOf("/waveform", kel::String("Cosine"))));
    EXPECT_TRUE(generator.GetSweep().waveform);
    EXPECT_TRUE(Send(generator, MessageOf("/waveform", kel::String("cosine"))));
    EXPECT_TRUE(Send(generator, MessageOf("/waveform", kel::String("sin"))));
    EXPECT_TRUE(generator.GetSweep().waveform);

    EXPECT_TRUE(Send(generator, MessageOf("/fadein", 100)));
    EXPECT_EQ(generator.GetSweep().fadeInLength, 100u);
    EXPECT_TRUE(Send(generator, MessageOf("/fadeout", 200)));
    EXPECT_EQ(generator.GetSweep().fadeOutLength, 200u);

    // Not handled: wrong kinds or counts of arguments, unknown addresses.
    const kel::OscMessage refused[] = {
        MessageOf("/t1", 2.5),           MessageOf("/fadein", -1),       MessageOf("/start", 1),
        MessageOf("/cycles", -3),        MessageOf("/f0"),               MessageOf("/f0", 1, 2),
        MessageOf("/f0", kel::String("x")), MessageOf("/type", 3),       MessageOf("/waveform"),
        MessageOf("/length", 1.5f),      MessageOf("/gain", true),       MessageOf("/sweep/f0", 100),
        MessageOf("/order", 12),
    };
    // The state is captured before the refused messages and compared afterwards, so a message that
    // returns false but still alters a reported setting is caught.
    const kel::OscBundle before = generator.GetStateAsOscBundle();
    for (const kel::OscMessage& message : refused)
        EXPECT_FALSE(Send(generator, message)) << message.ToString();
    EXPECT_EQ(StateLines(generator.GetStateAsOscBundle()), StateLines(before));

    // An unknown sweep type raises the law's error and changes nothing.
    try
    {
        Send(generator, MessageOf("/type", kel::String("cubic")));
        ADD_FAILURE();
    }
    catch (const kel::Exception& e)
    {
        EXPECT_STREQ(e.what(), "invalid method : \"cubic\"");
    }
    EXPECT_EQ(generator.GetSweep().method, Sweep::logarithmic);
}

TEST(SweepGenerator, WhichMessagesMarkTheSweepOutOfDate)
{
    // The flag tells whether the message must mark the sweep. Frequencies, phase, gain, fade-in
    // and waveform mark it if the value differs; fade-out, type, t1 and length mark it even when
    // the value is the same. Pause and cycle count shape the sequence, not the samples, and leave
    // the mark alone.
    struct Row
    {
        kel::OscMessage message;
        bool outOfDate;
    };
    // The generator starts with f0 0, f1 22050, phi 0, gain 1, fades 0, sine, then each row
    // is sent after a regeneration.
    const Row rows[] = {
        {MessageOf("/f0", 0.0), false},     {MessageOf("/f0", -1.0), true}, // differs before the clamp
        {MessageOf("/f1", 22050), false},   {MessageOf("/f1", 22051), true},
        {MessageOf("/phi", 0), false},      {MessageOf("/phi", 1), true},
        {MessageOf("/gain", 1), false},     {MessageOf("/gain", 0.5), true},
        {MessageOf("/fadein", 0), false},   {MessageOf("/fadein", 5), true},
        {MessageOf("/fadeout", 0), true},   {MessageOf("/waveform", kel::String("sine")), false},
        {MessageOf("/waveform", kel::String("cosine")), true},
        {MessageOf("/type", kel::String("log")), true},
        {MessageOf("/t1", 44100), true},    {MessageOf("/length", 1024), true},
        {MessageOf("/pause", 100), false},  {MessageOf("/cycles", 2), false},
        {MessageOf("/repeat", 1), false},
    };
    for (const Row& row : rows)
    {
        // A fresh generator for each row keeps the mark left by one message from hiding the result
        // of the next.
        SweepGenerator generator;
        generator.UpdateNow();
        ASSERT_FALSE(generator.IsSweepOutOfDate());
        EXPECT_TRUE(Send(generator, row.message));
        EXPECT_EQ(generator.IsSweepOutOfDate(), row.outOfDate) << row.message.ToString();
    }

    // "/length", "/cycles" and "/repeat" stop a sequence that plays; "/pause" does not.
    for (const char* address : {"/length", "/cycles", "/repeat", "/pause"})
    {
        SweepGenerator generator;
        generator.SetPause(10);
        ASSERT_TRUE(Send(generator, MessageOf("/start")));
        // After 100 of the 1024 sweep samples the generator is in the middle of its first cycle.
        Render(generator, 100);
        ASSERT_TRUE(generator.IsPlaying());
        ASSERT_TRUE(Send(generator, MessageOf(address, 1000)));
        const bool stops = std::string(address) != "/pause";
        EXPECT_EQ(generator.IsPlaying(), !stops) << address;
        if (stops)
        {
            // Stopping moves the position to the end under the new settings. "/length" with 1000
            // puts the read index at 1000; "/cycles" with 1000 is clamped to 100, and the counter
            // becomes 100 as well.
            EXPECT_EQ(generator.GetReadIndex(), generator.GetLength());
            EXPECT_EQ(generator.GetCycleCounter(), generator.GetCycles());
        }
    }

    // The samples being played change only at the next regeneration.
    SweepGenerator generator;
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    // A copy is needed here, because the getter gives access to samples that the next start
    // replaces.
    const kel::Vector<double> first = generator.GetSweepSamples();
    ASSERT_TRUE(Send(generator, MessageOf("/phi", 90)));
    EXPECT_EQ(generator.GetSweepSamples(), first);
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    EXPECT_NE(generator.GetSweepSamples(), first);
    // With a phase of 90 degrees, gain 1 and no fade, the sine begins at its peak.
    EXPECT_EQ(generator.GetSweepSamples()[0], 1.0);
}

TEST(SweepGenerator, WildcardPatternsApplyEveryMatchingRow)
{
    SweepGenerator generator;
    // The pattern matches both frequencies and both fades. The value 10000 is whole and lies
    // inside the frequency ranges, so the number rows and the count rows all take it unchanged.
    EXPECT_TRUE(Send(generator, MessageOf("/f*", 10000)));
    EXPECT_EQ(generator.GetSweep().f0, 10000.0);
    EXPECT_EQ(generator.GetSweep().f1, 10000.0);
    EXPECT_EQ(generator.GetSweep().fadeInLength, 10000u);
    EXPECT_EQ(generator.GetSweep().fadeOutLength, 10000u);

    EXPECT_TRUE(Send(generator, MessageOf("/{repeat,cycles}", 3)));
    EXPECT_EQ(generator.GetCycles(), 3u);
    // A number that is not a count only reaches the number rows.
    EXPECT_TRUE(Send(generator, MessageOf("/[fg]*", 0.25)));
    EXPECT_EQ(generator.GetSweep().f0, 0.25);
    EXPECT_EQ(generator.GetSweep().f1, 8000.0);
    EXPECT_EQ(generator.GetSweep().gain, 0.25);
    EXPECT_EQ(generator.GetSweep().fadeInLength, 10000u);
}

//==============================================================================
TEST(SweepGenerator, StateAndDocumentation)
{
    SweepGenerator generator;
    EXPECT_EQ(StateLines(generator.GetStateAsOscBundle(false)),
              (std::vector<std::string>{"/length 1024", "/f0 0", "/f1 22050", "/t1 44100", "/fadein 0", "/fadeout 0",
                                        "/gain 1", "/cycles 1", "/pause 0", "/phi 0", "/type \"logarithmic\"",
                                        "/waveform \"sine\""}));
    const kel::OscBundle state = generator.GetStateAsOscBundle(false);
    // OSC type tags in the order of the state: i for 32-bit integers, f for floats, h for the
    // 64-bit integer of "/t1", s for strings.
    const char kinds[] = "iffhiifiifss";
    ASSERT_EQ(state.GetNumElements(), 12u);
    for (unsigned long i = 0; i < 12; ++i)
        EXPECT_EQ(state[i].GetMessage()->GetArgument(0).GetTypeTag(), kinds[i]) << i;

    // The rate comes first because "/t1" is converted with the rate in force when it arrives:
    // 44100 / 48000 = 0.91875 s, which is reported as 44100 samples again.
    generator.SetSamplerate(48000, false);
    ASSERT_TRUE(Send(generator, MessageOf("/t1", 44100)));
    ASSERT_TRUE(Send(generator, MessageOf("/length", 256)));
    // Longer than the sweep of 256 samples on purpose; the message stores 500 and the later update
    // reduces it to 256.
    ASSERT_TRUE(Send(generator, MessageOf("/fadein", 500)));
    ASSERT_TRUE(Send(generator, MessageOf("/fadeout", 7)));
    ASSERT_TRUE(Send(generator, MessageOf("/gain", 0.5)));
    ASSERT_TRUE(Send(generator, MessageOf("/cycles", 4)));
    ASSERT_TRUE(Send(generator, MessageOf("/pause", 9)));
    ASSERT_TRUE(Send(generator, MessageOf("/phi", 45)));
    ASSERT_TRUE(Send(generator, MessageOf("/type", kel::String("log"))));
    ASSERT_TRUE(Send(generator, MessageOf("/waveform", kel::String("cosine"))));
    generator.UpdateNow(); // stores the fade-in clamped to the length
    EXPECT_EQ(StateLines(generator.GetStateAsOscBundle(false)),
              (std::vector<std::string>{"/length 256", "/f0 0", "/f1 22050", "/t1 44100", "/fadein 256", "/fadeout 7",
                                        "/gain 0.5", "/cycles 4", "/pause 9", "/phi 45", "/type \"logarithmic\"",
                                        "/waveform \"cosine\""}));
    // The full state ends with the processor's "/dsp" state.
    const std::vector<std::string> full = StateLines(generator.GetStateAsOscBundle());
    ASSERT_GT(full.size(), 12u);
    EXPECT_EQ(full[12].rfind("/dsp/", 0), 0u);

    // A state replayed into another generator gives the same state.
    SweepGenerator copy;
    // The copy needs the same rate before the replay, so that the sample count in "/t1" becomes
    // the same time in seconds.
    copy.SetSamplerate(48000, false);
    EXPECT_TRUE(copy.processBundle(generator.GetStateAsOscBundle(), kel::MessageFlag()));
    copy.UpdateNow();
    EXPECT_EQ(StateLines(copy.GetStateAsOscBundle(false)), StateLines(generator.GetStateAsOscBundle(false)));

    // "/t1" reports whole samples, truncated.
    generator.SetT1(100.75 / 48000.0);
    EXPECT_EQ(StateLines(generator.GetStateAsOscBundle(false))[3], "/t1 100");
    // Truncation is toward zero, so -2.5 samples are reported as -2 and not as -3.
    generator.SetT1(-2.5 / 48000.0);
    EXPECT_EQ(StateLines(generator.GetStateAsOscBundle(false))[3], "/t1 -2");

    const kel::OscDocumentation documentation = generator.GetOscDocumentation(false);
    ASSERT_GE(documentation.GetNumEntries(), 12u);
    const std::vector<std::string> lines = kel_test::TextsOf(documentation.ToStringArray(false));
    // The entries follow the order of the state messages. "[int]" marks the settings that take
    // whole counts and "[number]" those declared for general numbers.
    const std::vector<std::string> expected = {
        "/length [int] : set the sweep length (in samples)",
        "/f0 [number] : set the sweep frequency (in Hz) at time t=0",
        "/f1 [number] : set the sweep frequency (in Hz) at time t=t1",
        "/t1 [number] : set the t1 time (in samples)",
        "/fadein [int] : set fade in duration (in samples)",
        "/fadeout [int] : set fade out duration (in samples)",
        "/gain [number] : set linear gain",
        "/cycles [int] : set the number of sweep cycles (averaged)",
        "/pause [int] : set the duration of the pause in between repetitions (in samples)",
        "/phi [number] : set the initial phase (in degrees)",
        "/type [string] : set the type of sweep",
        "/waveform [string] : set the type of waveform",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), expected);

    const kel::MaxMspDocumentation max = generator.GetMaxMspDocumentation();
    EXPECT_EQ(max.digest, "Sweep generator");
    EXPECT_EQ(max.description, "vorn5.ridav~ generates sweep signals");
    EXPECT_EQ(max.references, "");
    EXPECT_EQ(max.seeAlso, "vorn5.vavozuzov.ovize~, vorn5.vaduvoviz.azov~, vorn5.rvk~, vorn5.zevez.azeruda");
}

//==============================================================================
TEST(SweepGenerator, SampleRateChangeLeavesTheSweepOutOfDate)
{
    SweepGenerator generator;
    generator.UpdateNow();
    generator.SetF0(50);
    EXPECT_TRUE(generator.IsSweepOutOfDate());
    // These counters rise by one each time the samples are made, which shows whether a call
    // recomputed them even when the values would be equal.
    const uint64_t sweepMade = generator.GetSweepGeneration();
    const uint64_t inverseMade = generator.GetInverseGeneration();
    // Neither the sweep nor its inverse (at order 23 a transform of 2^24) is made by the change:
    // the one who needs them makes them, at the new rate.
    generator.SetSamplerate(96000, false);
    EXPECT_TRUE(generator.IsSweepOutOfDate());
    EXPECT_EQ(generator.GetSweepGeneration(), sweepMade);
    EXPECT_EQ(generator.GetInverseGeneration(), inverseMade);
    // Asking for the inverse brings the sweep up to date first, since the inverse is derived from
    // it. Both counters therefore rise by exactly one.
    generator.updateSweepInverse();
    EXPECT_FALSE(generator.IsSweepOutOfDate());
    EXPECT_FALSE(generator.IsInverseOutOfDate());
    EXPECT_EQ(generator.GetSweepGeneration(), sweepMade + 1);
    EXPECT_EQ(generator.GetInverseGeneration(), inverseMade + 1);
    EXPECT_EQ(generator.GetInverseSamples().Size(), 2048u);
    Sweep law;
    law.f0 = 50;
    const std::vector<double> expected = ExpectedSweep(law, 1024, 96000.0);
    const kel::Vector<double>& samples = generator.GetSweepSamples();
    ASSERT_EQ(samples.Size(), 1024u);
    for (unsigned int i = 0; i < 1024; ++i)
        ASSERT_EQ(samples[i], expected[i]) << i;

    // TimeAtFrequency spans L / rate, not t1.
    EXPECT_NEAR(generator.TimeAtFrequency(22050), 1024 / 96000.0, 1e-15);
    generator.SetLength(2048);
    EXPECT_NEAR(generator.TimeAtFrequency(22050), 2048 / 96000.0, 1e-15);
    EXPECT_NEAR(generator.TimeAtFrequency(51), 0.0, 1e-15);
    // For a polynomial sweep the lookup gives 0 for this frequency instead of a time.
    generator.SetMethod(Sweep::polynomial);
    EXPECT_EQ(generator.TimeAtFrequency(1000), 0.0);

    // Unchanged settings at another rate are another sweep: made again, not kept.
    SweepGenerator same;
    same.UpdateNow();
    const uint64_t made = same.GetSweepGeneration();
    same.SetSamplerate(48000, false);
    EXPECT_TRUE(same.IsSweepOutOfDate());
    same.UpdateNow();
    EXPECT_EQ(same.GetSweepGeneration(), made + 1);
    // The settings are the defaults, t1 still being one second; the finer time step of 1 / 48000 s
    // is what changes the samples.
    const std::vector<double> at48k = ExpectedSweep(Sweep(), 1024, 48000.0);
    ASSERT_EQ(same.GetSweepSamples().Size(), 1024u);
    for (unsigned int i = 0; i < 1024; ++i)
        ASSERT_EQ(same.GetSweepSamples()[i], at48k[i]) << i;
}

// Settings for which the law is undefined never reach the loudspeakers: the regeneration posts
// an error and keeps the previous sweep (same length) or plays silence.
TEST(SweepGenerator, UnusableSettingsKeepThePreviousSweepOrSilence)
{
    SweepGenerator generator;
    // Collects what the generator posts, so the tests can check both the text of an error and how
    // often it appears.
    Console console(generator);
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    ASSERT_TRUE(console.lines.empty());
    // Copies of a valid sweep and its inverse, to prove later that a failed regeneration left both
    // untouched.
    const kel::Vector<double> good = generator.GetSweepSamples();
    const kel::Vector<double> goodInverse = generator.GetInverseSamples();

    // f1 - f0 <= 1 Hz: kept.
    ASSERT_TRUE(Send(generator, MessageOf("/f0", 30000)));
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "2:sweep not generated: f1 - f0 must be greater than 1 Hz for a logarithmic sweep "
                                "(the previous sweep is kept)");
    EXPECT_EQ(generator.GetSweepSamples(), good);
    EXPECT_EQ(generator.GetInverseSamples(), goodInverse);
    // The failed regeneration also clears the mark, and the start goes ahead with the previous
    // sweep.
    EXPECT_FALSE(generator.IsSweepOutOfDate());
    EXPECT_TRUE(generator.IsPlaying());

    // Replaying "/f0" before "/f1" is fine: only the regeneration checks.
    ASSERT_TRUE(Send(generator, MessageOf("/f1", 40000)));
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    EXPECT_EQ(console.lines.size(), 1u);
    EXPECT_NE(generator.GetSweepSamples(), good);

    // A new length without a usable law: silence of the new length.
    ASSERT_TRUE(Send(generator, MessageOf("/t1", 0)));
    ASSERT_TRUE(Send(generator, MessageOf("/length", 512)));
    ASSERT_TRUE(Send(generator, MessageOf("/start")));
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[1], "2:sweep not generated: t1 must be greater than 0 (the sweep is silent)");
    ASSERT_EQ(generator.GetSweepSamples().Size(), 512u);
    ASSERT_EQ(generator.GetInverseSamples().Size(), 1024u);
    for (double v : generator.GetSweepSamples())
        ASSERT_EQ(v, 0.0);
    for (double v : generator.GetInverseSamples())
        ASSERT_EQ(v, 0.0);
    for (float v : Render(generator, 600))
        ASSERT_EQ(v, 0.0f);

    // Finite settings whose law overflows (t1 of one sample over a long sweep).
    ASSERT_TRUE(Send(generator, MessageOf("/t1", 1)));
    ASSERT_TRUE(Send(generator, MessageOf("/length", 4096)));
    generator.UpdateNow();
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[2], "2:sweep not generated: these settings give non-finite samples (the sweep is silent)");
    ASSERT_EQ(generator.GetSweepSamples().Size(), 4096u);

    // Non-finite values are accepted as settings and refused at the regeneration.
    for (const char* address : {"/phi", "/gain", "/f0"})
    {
        SweepGenerator other;
        Console otherConsole(other);
        other.UpdateNow();
        // The length does not change in this loop, so the earlier sweep is the one to be kept
        // after the single error.
        const kel::Vector<double> kept = other.GetSweepSamples();
        ASSERT_TRUE(Send(other, MessageOf(address, std::numeric_limits<double>::quiet_NaN())));
        other.UpdateNow();
        EXPECT_EQ(otherConsole.lines.size(), 1u) << address;
        EXPECT_EQ(other.GetSweepSamples(), kept) << address;
    }
}

TEST(SweepGenerator, SavesTheInverseAsAudioFile)
{
    SweepGenerator generator;
    generator.SetSamplerate(48000, false);
    generator.SetLength(4096);
    generator.SetF0(50);
    generator.SetF1(20000);
    generator.SetT1(4096 / 48000.0);
    const std::string path = kel_test::TemporaryFolder() + "/sweepinverse/inverse.wav";
    // No update was requested before: saving makes the outdated sweep and inverse itself. A depth
    // of 32 bits stores floats, which allows the exact comparison below.
    ASSERT_TRUE(generator.SaveInverseAsAudioFile(kel::File(path.c_str()), 32, kel::Overwrite::Yes));
    EXPECT_FALSE(generator.IsInverseOutOfDate());

    // An independent reader checks the rate and the sample format, then writes the samples as raw
    // little-endian floats for the test to load.
    const char* const script = R"(
import sys
import numpy as np
import scipy.io.wavfile
rate, x = scipy.io.wavfile.read(sys.argv[2])
assert rate == 48000, rate
assert x.dtype == np.float32, x.dtype
x.astype('<f4').tofile(sys.argv[1] + '/read')
)";
    RunReference(script, {path});
    const std::vector<float> read = kel_test::LoadValues<float>(PathOf("read"));
    const kel::Vector<double>& inverse = generator.GetInverseSamples();
    // Twice the sweep length of 4096.
    ASSERT_EQ(read.size(), 8192u);
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], static_cast<float>(inverse[i])) << i;

    // An empty file object is reported by the return value, whereas an existing file that may not
    // be overwritten raises an exception. The second case relies on the file written above.
    EXPECT_FALSE(generator.SaveInverseAsAudioFile(kel::File(), 24, kel::Overwrite::Yes));
    EXPECT_THROW(generator.SaveInverseAsAudioFile(kel::File(path.c_str()), 24, kel::Overwrite::No), kel::Exception);
}
