/*
 * Checks how an audio processor takes OSC messages, either at once on the calling thread or
 * through a queue that the next audio block empties before it renders. The last argument of
 * ProcessOsc chooses: true queues, and false handles the message at once, after whatever was still
 * queued. A probe processor records the messages it receives, and the tests compare those records,
 * the console lines and the exported state. Further tests cover threads, failures, documentation,
 * status lines, presets, snapshots, and the sample rate and block size while a host's audio runs.
 */
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "osc/KelOscReplayGuard.h"

#include "AllocationCount.h"
#include "OscInterfaceTestSupport.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kel::OscArgumentTestAccess;
using kel::OscBundle;
using kel::OscMessage;
using Strings = std::vector<std::string>;

namespace
{
/**
    A processor that answers the common and "/dsp" messages, records "/count n" (with the flag
    it came with), raises on "/throw/..." and has one message of state and documentation of its own.
*/
class OscProbe : public dsp_test::Probe<kel::AudioProcessorWithOscInAudioInterrupt>
{
public:
    using Probe::Probe;

    // The common and "/dsp" messages get the first try and the probe's own addresses follow.
    // Returning false is what leads to the "unsupported message ?" line on the console.
    bool ProcessMessage(const OscMessage& m, const kel::MessageFlag& flag) override
    {
        if (processCommonAndDspMessage(m, flag))
            return true;
        if (m.PatternMatches("/count") && m.CheckArgumentsFormat("i", true))
        {
            counted.push_back(m.GetArgument(0).GetIntValue());
            // Pushed together with the value, so equal positions in the two vectors belong to the
            // same message.
            flags.push_back(flag.value);
            return true;
        }
        // The two failures differ in kind: one carries a text through std::exception, the other is
        // a bare int without any.
        if (m.PatternMatches("/throw/standard"))
            throw std::runtime_error("standard failure");
        if (m.PatternMatches("/throw/int"))
            throw 42;
        return false;
    }

    using Probe::supportsOscDspMessages;
    // Returned by supportsOscDspMessages. Tests set it to false to see the state and the
    // documentation without their "/dsp" part.
    bool dspMessages = true;
    std::vector<int> counted;
    std::vector<int> flags;

protected:
    // "/gain" is exported but ProcessMessage does not handle it, so replaying this state reports
    // one unsupported message. Several tests count on that.
    OscBundle getStateAsOscBundle() const override
    {
        OscBundle state;
        state.AddNewMessage("/gain", 0.5f);
        return state;
    }

    kel::OscDocumentation getOscDocumentation() const override
    {
        kel::OscDocumentation documentation;
        documentation.Add(kel::OscAddressPattern("/gain"), 'f', "set the gain", "gain");
        return documentation;
    }

    bool supportsOscDspMessages() const override { return dspMessages; }
};

// Counts the notifications in a plain int, so they have to arrive on the thread that reads the
// count.
class LatencyCounter : public kel::AudioProcessorBase::LatencyListener
{
public:
    void LatencyChanged(const kel::AudioProcessorBase&) override { ++calls; }
    int calls = 0;
};

// Ends the recursion of the template below with a message that has no arguments.
OscMessage message(const char* address)
{
    return OscMessage{kel::OscAddressPattern(address)};
}

// Builds the message of the remaining arguments first, then puts this value in front and copies
// the others after it. For (1, 2) the inner message holds 2, and the result holds 1 and then 2.
template <typename Value, typename... More>
OscMessage message(const char* address, Value value, More... more)
{
    OscMessage m = message(address, more...);
    OscMessage result{kel::OscAddressPattern(address)};
    result.Add(value);
    for (unsigned long i = 0; i < m.GetNumArguments(); ++i)
        result.Add(m.GetArgument(i));
    return result;
}

/** One block of silence through the single-precision entry. */
void block(OscProbe& p)
{
    kel::AudioBuffer<float> in(p.GetNumInputs(), 8), out(p.GetNumOutputs(), 8);
    p.Perform(out, in);
}

/** The type tags of a bundle's messages and their texts. */
Strings textsOf(const OscBundle& bundle)
{
    Strings texts;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        // The pointer is used without a check, so the bundle may contain messages but no nested
        // bundles.
        const OscMessage* m = bundle[i].GetMessage();
        // The tags separate what the text alone does not: a boolean false and an integer 0 both
        // print as 0, but with the tags F and i.
        std::string tags;
        for (unsigned long a = 0; a < m->GetNumArguments(); ++a)
            tags += m->GetArgument(a).GetTypeTag();
        texts.push_back(m->ToString().GetStdString() + " ," + tags);
    }
    return texts;
}
} // namespace

// Each row runs on a new processor, so the columns a message does not touch must show the
// defaults: 44100 Hz, 512 samples, everything switched off and an attack of 20 seconds.
TEST(DspMessages, EachRowTakesItsArgumentKind)
{
    struct Row
    {
        OscMessage message;
        // The expected return value. True means that the message was understood, not that
        // something changed: "/dsp/latency 64" is accepted and has no effect on these columns.
        bool handled;
        double rate;
        unsigned int blockSize;
        bool muted, bypassed, automute;
        double attack;
        // The number of clear calls the probe recorded, and the notifications each of the two
        // listeners must receive.
        int clears, latencyCalls;
    };
    // Makes a double argument, where a plain floating-point literal with an f suffix gives a
    // float.
    const auto d = [](double v) { return OscArgumentTestAccess::Double(v); };
    // Block sizes are limited to 1 to 81920, so 0 gives 1 and 1 << 40 gives 81920 instead of
    // wrapping. A whole float such as 64.0 is taken, while 2.5 and negative sizes are refused. The
    // sample rate has a lower limit of 8000. A switch is on for 1 or 3 and off for 0.5, and mute
    // notifies the listeners even when it stays off. An attack of 0.5 is raised to 1 and turns
    // auto-mute on, whereas -2 is accepted but changes nothing.
    const std::vector<Row> rows = {
        {message("/dsp/buffersize", 0), true, 44100, 1, false, false, false, 20, 0, 0},
        {message("/dsp/buffersize", 100000), true, 44100, 81920, false, false, false, 20, 0, 0},
        {message("/dsp/buffersize", 1ll << 40), true, 44100, 81920, false, false, false, 20, 0, 0},
        {message("/dsp/buffersize", 64.0f), true, 44100, 64, false, false, false, 20, 0, 0},
        {message("/dsp/buffersize", -4), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/buffersize", 2.5f), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/buffersize", 64, 64), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/samplerate", 1000), true, 8000, 512, false, false, false, 20, 0, 0},
        {message("/dsp/samplerate", d(96000)), true, 96000, 512, false, false, false, 20, 0, 0},
        {message("/dsp/samplerate", kel::String("48000")), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/samplerate", 48000), true, 48000, 512, false, false, false, 20, 0, 0},
        {message("/samplerate"), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/mute", 0.5f), true, 44100, 512, false, false, false, 20, 0, 1},
        {message("/dsp/mute", 1.0f), true, 44100, 512, true, false, false, 20, 0, 1},
        {message("/dsp/mute", 3), true, 44100, 512, true, false, false, 20, 0, 1},
        {message("/dsp/mute", true), true, 44100, 512, true, false, false, 20, 0, 1},
        {message("/dsp/mute"), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/bypass", d(0.99999999)), true, 44100, 512, false, true, false, 20, 0, 1}, // 1 as a float
        {message("/dsp/bypass", 1ll), true, 44100, 512, false, true, false, 20, 0, 1},
        {message("/dsp/automute", 1), true, 44100, 512, false, false, true, 20, 0, 0},
        {message("/dsp/automute/active", 1), true, 44100, 512, false, false, true, 20, 0, 0},
        {message("/dsp/automute/attack", 0.5f), true, 44100, 512, false, false, true, 1, 0, 0},
        {message("/dsp/automute/attack", -2), true, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/clear"), true, 44100, 512, false, false, false, 20, 1, 0},
        {message("/dsp/clear", 1), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/post", 1), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/latency", 64), true, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/latency"), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp/other", 1), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/dsp", 1), false, 44100, 512, false, false, false, 20, 0, 0},
        {message("/mute", 1), false, 44100, 512, false, false, false, 20, 0, 0},
    };
    for (const auto& row : rows)
    {
        OscProbe p(1, 1);
        LatencyCounter first, second;
        p.AddLatencyListener(&first);
        p.AddLatencyListener(&second);
        const std::string what = row.message.ToString().GetStdString();
        // Calls the "/dsp" handler directly, without the queue or the common messages, so "/mute"
        // is unknown here.
        EXPECT_EQ(p.ProcessDspMessage(row.message, kel::MessageFlag(0)), row.handled) << what;
        EXPECT_EQ(p.GetSamplerate(), row.rate) << what;
        EXPECT_EQ(p.GetMaxBlockSize(), row.blockSize) << what;
        EXPECT_EQ(p.IsMuted(), row.muted) << what;
        EXPECT_EQ(p.IsBypassed(), row.bypassed) << what;
        EXPECT_EQ(p.IsAutoMuteEnabled(), row.automute) << what;
        EXPECT_EQ(p.GetAutoMuteAttackTime(), row.attack) << what;
        EXPECT_EQ(static_cast<int>(p.Calls("p clear").size()), row.clears) << what;
        EXPECT_EQ(first.calls, row.latencyCalls) << what;
        EXPECT_EQ(second.calls, row.latencyCalls) << what;
    }
}

// A pattern is not used up by its first match: one message can set several parameters, each with
// its own conversion and limits.
TEST(DspMessages, WildcardPatternsActOnEveryRowTheyMatch)
{
    OscProbe p(1, 1);
    LatencyCounter listener;
    p.AddLatencyListener(&listener);
    EXPECT_TRUE(p.ProcessDspMessage(message("/dsp/*", 1), kel::MessageFlag(0)));
    // The argument 1 is raised to the lowest sample rate and taken as it is for the block size. No
    // clear is recorded, since "/dsp/clear" takes no argument.
    EXPECT_EQ(p.Calls(), (Strings{"p rate 8000", "p block 1"}));
    EXPECT_TRUE(p.IsMuted());
    EXPECT_TRUE(p.IsBypassed());
    EXPECT_TRUE(p.IsAutoMuteEnabled());
    // One notification for mute and one for bypass.
    EXPECT_EQ(listener.calls, 2);

    OscProbe q(1, 1);
    EXPECT_TRUE(q.ProcessDspMessage(message("/dsp/automute/*", 1), kel::MessageFlag(0)));
    EXPECT_TRUE(q.IsAutoMuteEnabled());
    EXPECT_EQ(q.GetAutoMuteAttackTime(), 1.0);
    // The attack of 1 second at 44100 Hz, counted in samples.
    EXPECT_EQ(q.GetInletsActivityAnalyzer().GetThreshold(), 44100u);

    // Through the processor's own handler, common messages first: "/set/dsp/mute 1".
    OscProbe r(1, 1);
    EXPECT_TRUE(r.ProcessOsc(message("/set/dsp/mute", 1), kel::MessageFlag(0), false));
    EXPECT_TRUE(r.IsMuted());
}

TEST(DspMessages, QueuedMessagesRunAtTheNextBlockWithFlagZero)
{
    OscProbe p(1, 1);
    osc_test::ConsoleJournal console(p);
    // Here true means that the message was queued. Whether it is understood turns out later, as
    // the bundle with "/nope" below shows.
    EXPECT_TRUE(p.ProcessOsc(message("/count", 1), kel::MessageFlag(1), true));
    EXPECT_TRUE(p.ProcessOsc(message("/dsp/mute", 1), kel::MessageFlag(1), true));
    OscBundle bundle;
    bundle.AddNewMessage("/count", 2);
    bundle.AddNewMessage("/nope", 2);
    EXPECT_TRUE(p.ProcessOsc(bundle, kel::MessageFlag(1), true));
    // Nothing may happen on the sending thread. The effects appear with the next block.
    EXPECT_TRUE(p.counted.empty());
    EXPECT_FALSE(p.IsMuted());

    block(p);
    EXPECT_EQ(p.counted, (std::vector<int>{1, 2}));
    // The messages were sent with flag 1, but the queue does not carry it: they arrive with 0.
    EXPECT_EQ(p.flags, (std::vector<int>{0, 0}));
    EXPECT_TRUE(p.IsMuted());
    // The number before the colon is the level of the line, 2 for an error. The unknown message
    // does not stop the others from being handled.
    EXPECT_EQ(console.lines, (Strings{"2:when processing \"/nope 2\". Reason: unsupported message ?"}));
    EXPECT_EQ(p.processed, 0); // the block itself was muted

    // An empty queue: a block handles nothing.
    block(p);
    EXPECT_EQ(p.counted.size(), 2u);
}

// Handling a message at once first empties the queue, which keeps the order of sending.
TEST(DspMessages, MessagesHandledAtOnceComeAfterTheQueuedOnes)
{
    OscProbe p(1, 1);
    osc_test::ConsoleJournal console(p);
    p.ProcessOsc(message("/dsp/mute", 1), kel::MessageFlag(0), true);
    p.ProcessOsc(message("/count", 1), kel::MessageFlag(0), true);
    // Runs mute 1, count 1 and then mute 0. If the queued messages were left waiting, the next
    // block would apply mute 1 last and the processor would end up muted.
    EXPECT_TRUE(p.ProcessOsc(message("/dsp/mute", 0), kel::MessageFlag(0), false));
    EXPECT_FALSE(p.IsMuted());
    EXPECT_EQ(p.counted, (std::vector<int>{1}));
    block(p);
    EXPECT_FALSE(p.IsMuted());
    EXPECT_EQ(p.counted.size(), 1u);

    // The answer of the handler is returned, the flag handed on; an unknown message is reported.
    EXPECT_TRUE(p.ProcessOsc(message("/count", 5), kel::MessageFlag(1), false));
    // Unlike a queued message, one handled at once keeps the flag it was sent with.
    EXPECT_EQ(p.flags.back(), 1);
    EXPECT_FALSE(p.ProcessOsc(message("/nope"), kel::MessageFlag(0), false));
    EXPECT_EQ(console.lines, (Strings{"2:when processing \"/nope\". Reason: unsupported message ?"}));
    OscBundle bundle;
    bundle.AddNewMessage("/count", 6);
    bundle.AddNewMessage("/nope", 6);
    bundle.AddNewMessage("/count", 7);
    // One unknown element makes the whole bundle return false, yet the "/count 7" after it is
    // still handled.
    EXPECT_FALSE(p.ProcessOsc(bundle, kel::MessageFlag(0), false));
    EXPECT_EQ(p.counted, (std::vector<int>{1, 5, 6, 7}));

    // A message handled at once still raises to its caller.
    EXPECT_THROW(p.ProcessOsc(message("/throw/standard"), kel::MessageFlag(0), false), std::runtime_error);
}

// A std::exception is caught around its own message, so the next one still runs. Anything else
// escapes to the handler around the whole batch and ends it. In both cases the block is rendered.
TEST(DspMessages, FailuresInTheDrainAreReportedAndTheBlockGoesOn)
{
    OscProbe p(1, 1);
    osc_test::ConsoleJournal console(p);
    for (const char* address : {"/count", "/throw/standard", "/count", "/throw/int", "/count"})
    {
        OscMessage m = message(address);
        // The probe accepts "/count" with an integer argument, while the failing addresses are
        // sent without one.
        if (std::string(address) == "/count")
            m.Add(0);
        p.ProcessOsc(m, kel::MessageFlag(0), true);
    }
    block(p);
    // Two of the three counts: the one before the standard failure and the one after it. The third
    // came behind the int.
    EXPECT_EQ(p.counted, (std::vector<int>{0, 0}));
    EXPECT_EQ(console.lines, (Strings{"2:when processing \"/throw/standard\". Reason: standard failure",
                                      "2:unknown error occurred"}));
    EXPECT_EQ(p.processed, 1);

    // What followed the escaping failure was dropped with its batch.
    block(p);
    EXPECT_EQ(p.counted.size(), 2u);
}

// The audio thread may not wait for a control thread that holds the queue. It skips the messages
// for this block and renders.
TEST(DspMessages, ABusyQueueWaitsForTheNextBlock)
{
    OscProbe p(1, 1);
    p.ProcessOsc(message("/count", 1), kel::MessageFlag(0), true);
    {
        // The lock is held by this thread while the block runs on another. If the block waited for
        // it, join would never return.
        kel::OscInterfaceTestAccess::HeldQueueLock held(p);
        std::thread audio([&] { block(p); });
        audio.join();
    }
    EXPECT_TRUE(p.counted.empty());
    // The block was rendered although the messages were left waiting.
    EXPECT_EQ(p.processed, 1);
    // The lock was released at the end of the scope, so this block finds the queue free.
    std::thread audio([&] { block(p); });
    audio.join();
    EXPECT_EQ(p.counted, (std::vector<int>{1}));
}

// Sends from one thread while another renders, then checks that no message was lost, doubled or
// reordered. The probe's records are plain vectors, so they are read after both threads have been
// joined.
TEST(DspMessages, AControlThreadAndTheAudioThreadShareOnlyTheQueue)
{
    OscProbe p(1, 2);
    p.Configure(48000, 64, true);
    constexpr int numMessages = 2000;
    std::atomic<bool> sent{false};
    std::thread control([&] {
        for (int i = 0; i < numMessages; ++i)
        {
            p.ProcessOsc(message("/count", i), kel::MessageFlag(0), true);
            // Every hundredth message also switches the bypass. The last one is sent at i = 1900,
            // where 19 % 2 = 1, so the processor must end up bypassed.
            if (i % 100 == 0)
                p.ProcessOsc(message("/dsp/bypass", (i / 100) % 2), kel::MessageFlag(0), true);
        }
        sent = true;
    });
    std::thread audio([&] {
        std::vector<double> in(64, 0.25), out(128);
        const double* ins[] = {in.data()};
        // Both output channels lie one after the other in the 128 values.
        double* outs[] = {out.data(), out.data() + 64};
        bool last = false;
        while (!last)
        {
            // The flag is read before the block and not after it, so at least one block starts
            // once everything has been sent. With the order reversed, messages queued during the
            // last block could stay behind.
            last = sent;
            p.Perform(outs, 2, ins, 1, 64);
        }
    });
    control.join();
    audio.join();
    ASSERT_EQ(p.counted.size(), static_cast<size_t>(numMessages));
    for (int i = 0; i < numMessages; ++i)
        ASSERT_EQ(p.counted[i], i);
    EXPECT_TRUE(p.IsBypassed());
}

TEST(DspMessages, MessagesHandledAtOnceAndAStateReaderDoNotRace)
{
    // Without the host's audio a control thread handles messages at once while a window reads the
    // state on another thread; the state lock keeps them apart (ThreadSanitizer build).
    class CountingState : public OscProbe
    {
    public:
        using OscProbe::OscProbe;

    protected:
        // Reads the size of a plain vector that the control thread is growing. This needs the lock
        // that GetLockedStateAsOscBundle takes around the call.
        OscBundle getStateAsOscBundle() const override
        {
            OscBundle state = OscProbe::getStateAsOscBundle();
            state.AddNewMessage("/counted", static_cast<int>(counted.size()));
            return state;
        }
    };
    CountingState p(1, 1);
    constexpr int numMessages = 2000;
    std::atomic<bool> sent{false};
    std::thread control([&] {
        for (int i = 0; i < numMessages; ++i)
            p.ProcessOsc(message("/count", i), kel::MessageFlag(0), false);
        sent = true;
    });
    int lastSeen = 0;
    bool last = false;
    while (!last)
    {
        // Read before the state, so the last state fetched comes after the last message and must
        // show the full count.
        last = sent;
        const OscBundle state = p.GetLockedStateAsOscBundle();
        // Element 0 is "/gain" from the base class, and "/counted" comes right after it.
        const kel::OscMessage* counted = state[1].GetMessage();
        ASSERT_NE(counted, nullptr);
        const int seen = counted->GetArgument(0).GetIntValue();
        // Successive reads may see the same count again, but not a smaller one.
        EXPECT_GE(seen, lastSeen);
        lastSeen = seen;
    }
    control.join();
    EXPECT_EQ(lastSeen, numMessages);
}

// Once the host's audio stops no further block may come, so the change from running to stopped
// handles what is still queued.
TEST(DspMessages, WhatTheAudioLeftQueuedIsHandledWhenItStops)
{
    OscProbe p(1, 1);
    p.SetHostAudioRunning(true);
    p.ProcessOsc(message("/count", 1), kel::MessageFlag(3), true);
    // Reporting the audio as running a second time is no change and must leave the queue alone.
    p.SetHostAudioRunning(true);
    EXPECT_TRUE(p.counted.empty());
    p.SetHostAudioRunning(false);
    EXPECT_EQ(p.counted, (std::vector<int>{1}));
    // The message was sent with flag 3, but as in a block it is handled with 0.
    EXPECT_EQ(p.flags, (std::vector<int>{0}));
    // Queued with the audio stopped (the audio thread's own path): left for the next block.
    p.ProcessOsc(message("/count", 2), kel::MessageFlag(0), true);
    // The audio was already stopped, so this is no change either and the message keeps waiting.
    p.SetHostAudioRunning(false);
    EXPECT_EQ(p.counted, (std::vector<int>{1}));
}

// The export lists the processor's own messages first and the seven "/dsp" ones after them.
// Replaying follows the same order, so that order is part of the result.
TEST(DspMessages, StateExportAndReplay)
{
    OscProbe p(1, 2);
    p.latency = 32;
    EXPECT_EQ(textsOf(p.GetStateAsOscBundle()),
              (Strings{"/gain 0.5 ,f", "/dsp/mute 0 ,F", "/dsp/bypass 0 ,F", "/dsp/samplerate 44100 ,f",
                       "/dsp/buffersize 512 ,i", "/dsp/automute 0 ,F", "/dsp/automute/attack 20 ,f",
                       "/dsp/latency 32 ,i"}));
    // Passing false leaves out the "/dsp" part, and the default is to include it.
    EXPECT_EQ(textsOf(p.GetStateAsOscBundle(false)), (Strings{"/gain 0.5 ,f"}));
    EXPECT_EQ(p.GetStateAsOscBundle(true).GetNumElements(), 8u);
    // In OSC a time tag of 1 means "immediately".
    EXPECT_EQ(p.GetDspStateAsOscBundle().GetTimeTag(), 1u);
    EXPECT_EQ(p.GetStateAsOscBundle().GetTimeTag(), 1u);

    // Through the OSC interface too.
    const kel::OscInterface& asInterface = p;
    // The call through the base class must give the "/dsp" messages as well, not just the
    // processor's own.
    EXPECT_EQ(asInterface.GetStateAsOscBundle().GetNumElements(), 8u);

    p.ProcessDspMessage(message("/dsp/mute", 1), kel::MessageFlag(0));
    p.ProcessDspMessage(message("/dsp/buffersize", 128), kel::MessageFlag(0));
    EXPECT_EQ(textsOf(p.GetDspStateAsOscBundle())[0], "/dsp/mute 1 ,T");
    // A muted processor reports no latency, although the probe's own value is still 32.
    EXPECT_EQ(textsOf(p.GetDspStateAsOscBundle())[6], "/dsp/latency 0 ,i");

    // Replayed: the attack comes after the switch, so auto-mute ends up on.
    OscProbe q(1, 2);
    osc_test::ConsoleJournal console(q);
    // The return value is false because of this one message. The elements after it are still
    // applied, as the checks below show.
    EXPECT_FALSE(q.processBundle(p.GetStateAsOscBundle(), kel::MessageFlag(0))); // "/gain" is unknown here
    EXPECT_EQ(console.lines, (Strings{"2:when processing \"/gain 0.5\". Reason: unsupported message ?"}));
    EXPECT_TRUE(q.IsMuted());
    EXPECT_EQ(q.GetMaxBlockSize(), 128u);
    EXPECT_TRUE(q.IsAutoMuteEnabled());
    EXPECT_EQ(q.GetAutoMuteAttackTime(), 20.0);

    p.dspMessages = false;
    EXPECT_EQ(textsOf(p.GetStateAsOscBundle()), (Strings{"/gain 0.5 ,f"}));
}

// The entries come in three groups: the probe's own one, seven for "/dsp", and those common to
// every object.
TEST(DspMessages, Documentation)
{
    OscProbe p(1, 1);
    const auto documentation = p.GetOscDocumentation(true);
    Strings patterns;
    for (unsigned long i = 0; i < documentation.GetNumEntries(); ++i)
        patterns.push_back(documentation.GetEntry(i).GetPattenAsString().GetStdString());
    // Checked first, because the next line takes eight elements from the start.
    ASSERT_GE(patterns.size(), 8u);
    EXPECT_EQ(Strings(patterns.begin(), patterns.begin() + 8),
              (Strings{"/gain", "/dsp/mute", "/dsp/bypass", "/dsp/automute", "/dsp/automute/attack", "/dsp/post",
                       "/dsp/clear", "/dump/dsp/latency"}));
    const auto& mute = documentation.GetEntry(1);
    EXPECT_EQ(mute.types.GetStdString(), "[boolean]");
    EXPECT_EQ(mute.description.GetStdString(),
              "mute the DSP rendering. CPU resources are not used when the DSP is muted. Note that this is applied "
              "whitout ramping/crossfade, so this might generate clicks");
    EXPECT_EQ(mute.shortDescription.GetStdString(), "mute DSP");
    EXPECT_EQ(documentation.GetEntry(4).types.GetStdString(), "[number]");
    EXPECT_EQ(documentation.GetEntry(5).types.GetStdString(), "");
    EXPECT_EQ(documentation.GetEntry(7).shortDescription.GetStdString(), "dump latency");

    // Then the common entries of every object.
    const auto all = p.kel::OscInterface::GetOscDocumentation(true);
    EXPECT_EQ(all.GetNumEntries(), 44u);
    // The common entries therefore start at index 8, which the loop below uses as its offset.
    ASSERT_EQ(documentation.GetNumEntries(), 8 + all.GetNumEntries());
    for (unsigned long i = 0; i < all.GetNumEntries(); ++i)
        EXPECT_TRUE(documentation.GetEntry(8 + i) == all.GetEntry(i)) << i;

    // Without the full set, or without "/dsp" support: the object's own entries and the common ones.
    const auto common = p.kel::OscInterface::GetOscDocumentation(false);
    // The 1 is the probe's own "/gain" entry.
    EXPECT_EQ(p.GetOscDocumentation(false).GetNumEntries(), 1 + common.GetNumEntries());
    p.dspMessages = false;
    // Switching the support off removes exactly the seven "/dsp" entries.
    EXPECT_EQ(p.GetOscDocumentation(true).GetNumEntries(), documentation.GetNumEntries() - 7);
}

TEST(DspMessages, StatusLines)
{
    OscProbe p(1, 2);
    osc_test::ConsoleJournal console(p);
    const Strings fresh = {"samplerate : 44.1 kHz",
                           "buffersize : 512",
                           "number of inlets : 1",
                           "number of outlets : 2",
                           "number of connected inlets : 1",
                           "number of connected outlets : 2",
                           "number of active inlets : 1",
                           "latency : 0"};
    EXPECT_EQ(kel_test::TextsOf(p.getDspStatus()), fresh);
    EXPECT_TRUE(p.ProcessDspMessage(message("/dsp/post"), kel::MessageFlag(0)));
    // "/dsp/post" sends the same lines to the console at level 0.
    Strings posted;
    for (const auto& line : fresh)
        posted.push_back("0:" + line);
    EXPECT_EQ(console.lines, posted);

    // Three entries for one inlet and two outlets. They leave no inlet and one outlet connected,
    // as the changed status shows.
    const short counts[] = {0, 1, 0};
    p.SetInletsAndOutletsStatus(counts, false);
    p.Configure(48000, 64, true);
    block(p);
    // 4800 samples at 48000 Hz are 100 ms.
    p.latency = 4800;
    const Strings changed = {"samplerate : 48 kHz",
                             "buffersize : 64",
                             "number of inlets : 1",
                             "number of outlets : 2",
                             "number of connected inlets : 0",
                             "number of connected outlets : 1",
                             "number of active inlets : 0",
                             "latency : 100 ms = 4800 samples"};
    EXPECT_EQ(kel_test::TextsOf(p.getDspStatus()), changed);
    p.latency = 47; // 0.98 ms
    // The milliseconds are cut and not rounded: 47 / 48 = 0.98 shows as 0.
    EXPECT_EQ(kel_test::TextsOf(p.getDspStatus()).back(), "latency : 0 ms = 47 samples");
    p.ProcessDspMessage(message("/dsp/bypass", 1), kel::MessageFlag(0));
    // A bypassed processor reports no latency either, although the probe's value is still 47.
    EXPECT_EQ(kel_test::TextsOf(p.getDspStatus()).back(), "latency : 0");
}

// Memory allocation can take an unpredictable time, so a block without messages must do none.
TEST(DspMessages, SteadyBlocksWithAnEmptyQueueDoNotAllocate)
{
    OscProbe p(1, 8);
    p.Configure(48000, 512, true);
    // One second is 48000 samples, and the 200 blocks of 512 samples cover 102400. The silent
    // input therefore crosses the threshold during the run, and blocks before and after that point
    // are both counted.
    p.SetAutoMuteThreshold(std::chrono::duration<double>(1.0));
    std::vector<double> in(512, 0.0), out(8 * 512);
    const double* ins[] = {in.data()};
    std::vector<double*> outs;
    for (int c = 0; c < 8; ++c)
        outs.push_back(out.data() + 512 * c);
    // Read after all buffers have been created. The counter belongs to this thread, so the blocks
    // have to run on it too.
    const long before = kel_test::AllocationsOfThisThread();
    for (int b = 0; b < 200; ++b)
        p.Perform(outs.data(), 8, ins, 1, 512);
    EXPECT_EQ(kel_test::AllocationsOfThisThread() - before, 0);
    // Shows that the threshold was really crossed during the counted blocks.
    EXPECT_FALSE(p.isInletActive(0));
}

// The messages are queued together and handled in order within one block. The snapshot is taken
// while muted, and the preset is saved after mute was switched off, so the two differ in that one
// value.
TEST(DspMessages, CommonMessagesReachPresetsAndSnapshotsOfTheDspState)
{
    using osc_test::MessageOf;
    OscProbe p(1, 1);
    osc_test::ConsoleJournal console(p);
    for (const auto& m : {MessageOf("/dsp/mute", 1), MessageOf("/dsp/buffersize", 128),
                          MessageOf("/dsp/automute/attack", 3.0f), MessageOf("/snapshot/add"),
                          MessageOf("/dsp/mute", 0), MessageOf("/preset/save", "dspstate"), MessageOf("/post/state")})
        p.ProcessOsc(m, kel::MessageFlag(0), true);
    block(p);
    // At least one other line is expected before the eight of the state. What it says is not
    // checked.
    ASSERT_GE(console.lines.size(), 9u);
    // The attack message turned auto-mute on, which is why it shows as 1 although no message
    // switched it.
    EXPECT_EQ(Strings(console.lines.end() - 8, console.lines.end()),
              (Strings{"0:/gain 0.5", "0:/dsp/mute 0", "0:/dsp/bypass 0", "0:/dsp/samplerate 44100",
                       "0:/dsp/buffersize 128", "0:/dsp/automute 1", "0:/dsp/automute/attack 3",
                       "0:/dsp/latency 0"}));

    // The snapshot, recalled on the audio thread, brings mute back.
    p.ProcessOsc(MessageOf("/snapshot/1/recall"), kel::MessageFlag(0), true);
    block(p);
    EXPECT_TRUE(p.IsMuted());

    // The preset, loaded by another processor.
    OscProbe q(1, 1);
    osc_test::ConsoleJournal other(q);
    q.ProcessOsc(MessageOf("/preset/load", "dspstate"), kel::MessageFlag(0), true);
    block(q);
    // Not muted, since the preset was saved after the snapshot and after "/dsp/mute 0".
    EXPECT_FALSE(q.IsMuted());
    EXPECT_EQ(q.GetMaxBlockSize(), 128u);
    EXPECT_TRUE(q.IsAutoMuteEnabled());
    EXPECT_EQ(q.GetAutoMuteAttackTime(), 3.0);
}

// The host decides on the sample rate and block size as long as its audio runs. A direct request
// to change them is refused with an error, while a recall or replay skips them without one and
// applies the rest.
TEST(DspMessages, WhileTheHostsAudioRunsItsRateAndBlockSizeStay)
{
    using osc_test::MessageOf;
    OscProbe p(1, 1);
    osc_test::ConsoleJournal console(p);
    // A snapshot at 22050 Hz and 32 samples, muted.
    for (const auto& m : {MessageOf("/dsp/samplerate", 22050.0f), MessageOf("/dsp/buffersize", 32),
                          MessageOf("/dsp/mute", 1), MessageOf("/snapshot/add"), MessageOf("/dsp/mute", 0)})
        p.ProcessOsc(m, kel::MessageFlag(0), false);
    // The host's own values, which differ from those in the snapshot. They must still be in place
    // at the end.
    p.Configure(48000.0, 512, true);
    p.SetHostAudioRunning(true);
    // The setup may already have written lines, so the checks below count from here.
    const size_t before = console.lines.size();

    // Sent as messages: refused, one error each naming the host's value.
    for (const auto& m : {MessageOf("/dsp/samplerate", 44100.0f), MessageOf("/samplerate", 44100),
                          MessageOf("/dsp/buffersize", 64)})
        p.ProcessOsc(m, kel::MessageFlag(0), true);
    block(p);
    EXPECT_EQ(Strings(console.lines.begin() + static_cast<long>(before), console.lines.end()),
              (Strings{"2:the sample rate follows the host while its audio runs (48000 Hz)",
                       "2:the sample rate follows the host while its audio runs (48000 Hz)",
                       "2:the block size follows the host while its audio runs (512 samples)"}));

    // Recalled, on the audio thread or at once, and queued during a replay: skipped silently.
    p.ProcessOsc(MessageOf("/snapshot/1/recall"), kel::MessageFlag(0), true);
    block(p);
    // Mute comes from the snapshot, so the recall went through apart from the sample rate and
    // block size.
    EXPECT_TRUE(p.IsMuted());
    p.ProcessOsc(MessageOf("/dsp/mute", 0), kel::MessageFlag(0), false);
    p.ProcessOsc(MessageOf("/snapshot/1/recall"), kel::MessageFlag(0), false);
    EXPECT_TRUE(p.IsMuted());
    {
        // The guard is gone by the time the block handles the message, so the message has to be
        // marked as a replay when it is queued.
        const kel::OscReplayGuard replay;
        p.ProcessOsc(MessageOf("/dsp/samplerate", 8000.0f), kel::MessageFlag(0), true);
    }
    // Queued after the guard's scope, so this one counts as a direct request and adds an error of
    // its own.
    p.ProcessOsc(MessageOf("/dsp/buffersize", 16), kel::MessageFlag(0), true);
    block(p);
    // (The probe's own "/gain" in the snapshot is not understood: reported, as always.)
    Strings refusals;
    // Picks out the refusals, because the recalls also leave lines about "/gain".
    for (const std::string& line : console.lines)
        if (line.find("follows the host") != std::string::npos)
            refusals.push_back(line);
    // Three from the direct messages and one from the block size just sent. The two recalls and
    // the guarded message add none.
    ASSERT_EQ(refusals.size(), 4u);
    EXPECT_EQ(refusals.back(), "2:the block size follows the host while its audio runs (512 samples)");
    EXPECT_EQ(p.GetSamplerate(), 48000.0);
    EXPECT_EQ(p.GetMaxBlockSize(), 512u);

    // With the host's audio stopped the messages apply again.
    p.SetHostAudioRunning(false);
    p.ProcessOsc(MessageOf("/dsp/samplerate", 44100.0f), kel::MessageFlag(0), false);
    EXPECT_EQ(p.GetSamplerate(), 44100.0);
    // The four refusals and one "/gain" line for each of the two recalls make six. The accepted
    // sample rate adds nothing.
    EXPECT_EQ(console.lines.size(), before + 6);
}
