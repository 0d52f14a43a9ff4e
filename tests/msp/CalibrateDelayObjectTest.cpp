// vorn5.vavozuzov.ovize~ as a whole: whole calibrations in simulated rooms, "/stop", the host's
// audio stopping during a run, the console lines and the command line of maxsim.

#include "MaxSimHost.h"
#include "MaxSimRoom.h"
#include "ObjectState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using maxsim::ConsoleKind;
using maxsim::ThreadRole;

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif

/** The two lists of a results packet. */
struct Results
{
    std::vector<float> measured;
    std::vector<float> compensation;
};

std::vector<float> floatsOf(const osc::ReceivedMessage& message)
{
    std::vector<float> values;
    for (auto argument = message.ArgumentsBegin(); argument != message.ArgumentsEnd(); ++argument)
        values.push_back(argument->AsFloat());
    return values;
}

/** The packet's two messages, in order, read by oscpack; fails the test when it is not that. */
Results readResults(const maxsim::OutletMessage& message)
{
    Results results;
    EXPECT_TRUE(message.hasPacket) << message.ToText();
    if (!message.hasPacket)
        return results;
    const osc::ReceivedPacket packet(reinterpret_cast<const char*>(message.packet.data()),
                                     static_cast<osc::osc_bundle_element_size_t>(message.packet.size()));
    EXPECT_TRUE(packet.IsBundle());
    const osc::ReceivedBundle bundle(packet);
    EXPECT_EQ(bundle.ElementCount(), 2u);
    auto element = bundle.ElementsBegin();
    const osc::ReceivedMessage measured(*element++);
    const osc::ReceivedMessage compensation(*element);
    EXPECT_STREQ(measured.AddressPattern(), "/measured/delays");
    EXPECT_STREQ(compensation.AddressPattern(), "/calibration/delays");
    results.measured = floatsOf(measured);
    results.compensation = floatsOf(compensation);
    return results;
}

/** Which loudspeaker sounds through a run's output, read in stretches: never two at once, and
    never one after another of a higher index. */
struct SoundingOrder
{
    int last = -1;     ///< the last loudspeaker that sounded
    long frames = 0;   ///< read so far
    std::string fault; ///< the first one seen

    void Add(const std::vector<std::vector<double>>& channels)
    {
        const size_t length = channels.empty() ? 0 : channels[0].size();
        for (size_t n = 0; n < length && fault.empty(); ++n)
        {
            int sounding = -1;
            for (size_t c = 0; c < channels.size(); ++c)
                if (channels[c][n] != 0.0)
                {
                    if (sounding >= 0)
                        fault = "two loudspeakers sound at sample " + std::to_string(frames + static_cast<long>(n));
                    sounding = static_cast<int>(c);
                }
            if (sounding >= 0 && sounding < last)
                fault = "loudspeaker " + std::to_string(sounding + 1) + " sounds after "
                        + std::to_string(last + 1) + " at sample " + std::to_string(frames + static_cast<long>(n));
            last = std::max(last, sounding);
        }
        frames += static_cast<long>(length);
    }
};

class CalibrateDelayObject : public ::testing::Test
{
protected:
    void SetUp() override { start(maxsim::Host::Settings()); }

    void start(const maxsim::Host::Settings& settings)
    {
        host.reset();
        host = std::make_unique<maxsim::Host>(settings);
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    }

    t_object* create(const std::string& arguments)
    {
        t_object* box = host->CreateBox(std::string(className) + " " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        return box;
    }

    std::vector<maxsim::OutletMessage> packets(t_object* box, uint64_t after) const
    {
        return msp_test::FullPackets(*host, box, after);
    }

    /** Runs the audio freely and serves the main thread until the box sends a packet after the
        sequence number, or the wall-clock limit passes. */
    bool runUntilPacket(t_object* box, uint64_t after, double seconds)
    {
        host->StartFreeRunning();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool found = false;
        while (!found && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            host->PumpDeferred();
            found = !packets(box, after).empty();
        }
        host->StopFreeRunning();
        return found;
    }

    /** Runs the audio freely until a console line of that kind comes after the sequence number
        (the main loop turning), for at most the given wall time; whether one came. */
    bool runUntilConsole(ConsoleKind kind, uint64_t after, double seconds)
    {
        host->StartFreeRunning();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool found = false;
        while (!found && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            host->PumpDeferred();
            found = !consoleTexts(kind, after).empty();
        }
        host->StopFreeRunning();
        host->PumpDeferred();
        return found;
    }

    /** The texts of the console lines of that kind after the sequence number. */
    std::vector<std::string> consoleTexts(ConsoleKind kind, uint64_t after) const
    {
        std::vector<std::string> texts;
        for (const maxsim::ConsoleLine& line : host->GetConsole(after))
            if (line.kind == kind)
                texts.push_back(line.text);
        return texts;
    }

    /** Sends "/start" while the audio runs until it is not refused as busy (an interrupted
        measurement winds down first): the sequence number before the accepted one, or none. */
    std::optional<uint64_t> startOnceIdle(t_object* box)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const uint64_t sent = host->GetSequence();
            host->SendText(box, "/start");
            host->RunBlocks(2);
            if (host->GetConsole(sent).empty())
                return sent;
        }
        return std::nullopt;
    }

    std::unique_ptr<maxsim::Host> host;
};
} // namespace

TEST_F(CalibrateDelayObject, RegistersTheGenericMethodsThenStopAndItsAttributes)
{
    EXPECT_EQ(host->GetMethodNames(className),
              (std::vector<std::string>{"assist", "dsp64", "multichanneloutputs", "FullPacket", "anything", "/info",
                                        "dblclick", "/post/version", "/exportref", "/dump", "/dump/dsp/latency",
                                        "/preset/export", "/preset/load", "notify", "getvalueof", "setvalueof", "dspstate",
                                        "/stop"}));
    std::vector<std::string> attributes = host->GetAttributeNames(className);
    for (const char* name : {"speakers", "initwith", "mc"})
        EXPECT_NE(std::find(attributes.begin(), attributes.end(), name), attributes.end()) << name;
    EXPECT_EQ(host->GetAttributeAttribute(className, "speakers", "default"), "1");
    EXPECT_EQ(host->GetAttributeFlags(className, "speakers"), ATTR_SET_DEFER_LOW);
    EXPECT_EQ(host->GetAttributeFlags(className, "mc"), ATTR_SET_DEFER_LOW | ATTR_SET_OPAQUE_USER);
    EXPECT_EQ(host->GetAttributeAttribute(className, "mc", "style"), "onoff");
    EXPECT_TRUE(host->GetConsole().empty());

    // The number of loudspeakers is clipped to 1..250 and fixed at creation.
    t_object* box = create("@speakers 300");
    EXPECT_EQ(host->GetNumOutlets(box), 251);
    host->SendText(box, "speakers 4");
    host->PumpDeferred();
    ASSERT_FALSE(host->GetConsole().empty());
    EXPECT_EQ(host->GetConsole().back().text, "the @speakers attribute cannot be dynamically changed ");
    EXPECT_EQ(host->GetNumOutlets(create("@speakers 0")), 2);

    maxsim::Host::Settings max7;
    max7.maxVersion = 0x705;
    start(max7);
    attributes = host->GetAttributeNames(className);
    EXPECT_EQ(std::find(attributes.begin(), attributes.end(), "mc"), attributes.end());
}

TEST_F(CalibrateDelayObject, WholeCalibrationsFindTheRoomsDelays)
{
    struct Row
    {
        int speakers;
        bool mc;
        double sampleRate;
        long vectorSize;
        int order;
        double noiseDb;
        bool quietAndReflected; ///< loudspeaker 2 at gain 0.05, loudspeaker 1 with a reflection
        bool heavy;             ///< left out under ThreadSanitizer
    };
    const std::vector<Row> rows = {
        {1, false, 44100.0, 64, 12, -1000.0, false, false},
        {4, true, 48000.0, 32, 13, -60.0, false, false},
        {3, false, 96000.0, 512, 14, -60.0, false, false},
        {8, false, 44100.0, 64, 16, -40.0, true, true},
        {250, false, 44100.0, 64, 10, -1000.0, false, true},
    };
    // Free-running, and with the host's audio standing still while the object works on each
    // recording (the next sweep then starts as soon as a device could bring it).
    for (const bool waitForWork : {false, true})
    {
        SCOPED_TRACE(waitForWork ? "waiting for the object's work" : "free-running");
        std::mt19937 random(7);
        for (const Row& row : rows)
        {
            if (row.heavy && underThreadSanitizer)
                continue;
            SCOPED_TRACE(std::to_string(row.speakers) + " loudspeakers at " + std::to_string(row.sampleRate) + " Hz");
            maxsim::Host::Settings settings;
            settings.waitForWork = waitForWork;
            start(settings);
            // Delays from 1 to 10 ms (within the pause of the shortest sweep), fractions included.
            const double longest = std::min(0.010 * row.sampleRate, (1 << row.order) - 2.0 * row.vectorSize);
            std::uniform_real_distribution<double> delay(20.0, longest);
            std::vector<maxsim::Room::Speaker> speakers(static_cast<size_t>(row.speakers));
            for (size_t i = 0; i < speakers.size(); ++i)
                speakers[i].direct.delay = i % 2 == 0 ? std::round(delay(random)) : delay(random);
            if (row.quietAndReflected)
            {
                speakers[1].direct.gain = 0.05;
                speakers[0].reflections.push_back({speakers[0].direct.delay + 0.005 * row.sampleRate, 0.5});
            }
            t_object* box = create("@speakers " + std::to_string(row.speakers) + " @mc " + (row.mc ? "1" : "0")
                                   + " @initwith \"/sweep/order " + std::to_string(row.order) + "\"");
            host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, row.noiseDb, 3));
            // The audio runs in stretches of a loudspeaker's period until the results come, each
            // stretch's output read: free-running, the audio goes on (silent) while each response
            // is deconvolved, as long as the machine's load makes that.
            const long stretch = (2L * (1L << row.order) + 4 * row.vectorSize) / row.vectorSize;
            const bool captures = row.speakers <= 4;
            if (captures)
                host->CaptureSignals(box, stretch * row.vectorSize);
            host->StartDsp(row.sampleRate, row.vectorSize);
            const uint64_t before = host->GetSequence();
            host->SendText(box, "/start");
            SoundingOrder order;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
            while (packets(box, before).empty() && std::chrono::steady_clock::now() < end)
            {
                host->RunBlocks(stretch);
                host->PumpDeferred();
                if (captures)
                    order.Add(host->TakeCapturedSignals(box));
            }

            const std::vector<maxsim::OutletMessage> sent = packets(box, before);
            ASSERT_EQ(sent.size(), 1u) << "no results after " << host->GetBlocksRun() << " blocks";
            EXPECT_EQ(sent[0].thread, ThreadRole::main);
            EXPECT_EQ(sent[0].outlet, row.mc ? 1 : row.speakers);
            const Results results = readResults(sent[0]);
            ASSERT_EQ(results.measured.size(), speakers.size());
            ASSERT_EQ(results.compensation.size(), speakers.size());

            // Measured = the room's delay plus one common offset (the audio path less one vector).
            std::vector<double> offsets;
            double latest = 0.0;
            for (size_t i = 0; i < speakers.size(); ++i)
            {
                offsets.push_back(results.measured[i] * row.sampleRate / 1000.0 - speakers[i].direct.delay);
                latest = std::max(latest, speakers[i].direct.delay);
            }
            std::vector<double> sorted = offsets;
            std::sort(sorted.begin(), sorted.end());
            const double common = sorted[sorted.size() / 2];
            EXPECT_LE(std::fabs(common), 4.0);
            for (size_t i = 0; i < speakers.size(); ++i)
            {
                EXPECT_LE(std::fabs(offsets[i] - common), 2.0) << "loudspeaker " << i + 1;
                const double expected = latest - speakers[i].direct.delay;
                EXPECT_LE(std::fabs(results.compensation[i] * row.sampleRate / 1000.0 - expected), 1.35)
                    << "loudspeaker " << i + 1;
            }
            EXPECT_EQ(*std::min_element(results.compensation.begin(), results.compensation.end()), 0.0f);
            for (const maxsim::ConsoleLine& line : host->GetConsole(before))
                EXPECT_NE(line.kind, ConsoleKind::warning) << line.text;

            // Only the loudspeaker being measured ever sounds, one after the other, every one.
            if (captures)
            {
                EXPECT_EQ(order.fault, "");
                EXPECT_EQ(order.last, row.speakers - 1);
            }
            host->StopDsp();
            EXPECT_EQ(host->GetWorkWaitsAtLimit(), 0u); // no wait cut short
        }
    }
}

TEST_F(CalibrateDelayObject, WaitingForItsWorkEachSweepStartsInTheBlockAfterThePreviousRecording)
{
    // With the host's wait for work no block runs while a recording is deconvolved: the next
    // loudspeaker's sweep starts in the block after the one that ends the recording of 2L + B
    // samples, as soon as a device could bring it, whatever the machine's load (free-running, it
    // comes later by the blocks that run meanwhile, as many as the machine's load lets run).
    struct Row
    {
        double sampleRate;
        long vectorSize;
        int order;
    };
    const std::vector<Row> rows = {{48000.0, 64, 12}, {64000.0, 7, 9}, {352800.0, 1, 11}, {16000.0, 1, 10}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.sampleRate) + " Hz, vectors of " + std::to_string(row.vectorSize));
        maxsim::Host::Settings settings;
        settings.waitForWork = true;
        start(settings);
        const int numSpeakers = 3;
        t_object* box = create("@speakers 3 @initwith \"/sweep/order " + std::to_string(row.order) + "\"");
        std::vector<maxsim::Room::Speaker> speakers(numSpeakers);
        for (size_t i = 0; i < speakers.size(); ++i)
            speakers[i].direct.delay = 30.0 * static_cast<double>(i + 1);
        host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
        const long B = row.vectorSize;
        const long gap = (2 * (1L << row.order) + B + B - 1) / B * B;
        host->CaptureSignals(box, (numSpeakers + 1) * gap);
        host->StartDsp(row.sampleRate, row.vectorSize);
        const uint64_t before = host->GetSequence();
        host->SendText(box, "/start");
        ASSERT_TRUE(runUntilPacket(box, before, 600.0));
        host->StopDsp();

        // The order given at creation: the sweep is made before the audio starts, and the first
        // loudspeaker's sweep starts in the first block (its first sample is 0).
        for (int c = 0; c < numSpeakers; ++c)
        {
            const std::vector<double> channel = host->GetCapturedSignal(box, c);
            const auto sound =
                std::find_if(channel.begin(), channel.end(), [](double sample) { return sample != 0.0; });
            EXPECT_EQ(sound - channel.begin(), c * gap + 1) << "loudspeaker " << c + 1;
        }
        EXPECT_EQ(host->GetWorkWaitsAtLimit(), 0u);
    }
}

TEST_F(CalibrateDelayObject, StopEndsTheRunWithoutResultsAndStartBeginsAgain)
{
    t_object* box = create("@speakers 2 @initwith \"/sweep/order 10\"");
    std::vector<maxsim::Room::Speaker> speakers(2);
    speakers[0].direct.delay = 40.0;
    speakers[1].direct.delay = 90.0;
    host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));

    // With DSP off there is nothing to stop.
    host->SendText(box, "/stop");
    const std::vector<maxsim::ConsoleLine> refused = host->GetConsole();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, "Cannot stop a measurement now: DSP is off ");
    EXPECT_EQ(refused[0].kind, ConsoleKind::error);

    host->StartDsp(44100.0, 64);
    uint64_t before = host->GetSequence();
    host->SendText(box, "/start");
    host->RunBlocks(10); // loudspeaker 1 is playing
    host->SendText(box, "/stop");
    host->StartFreeRunning();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host->StopFreeRunning();
    host->PumpDeferred();
    EXPECT_TRUE(packets(box, before).empty());

    // "/start" again (refused as busy while the interrupted measurement winds down).
    before = host->GetSequence();
    ASSERT_TRUE(startOnceIdle(box));
    ASSERT_TRUE(runUntilPacket(box, before, 120.0));
    const Results results = readResults(packets(box, before).at(0));
    ASSERT_EQ(results.compensation.size(), 2u);
    EXPECT_NEAR(results.compensation[0] * 44.1, 50.0, 1.35);
    EXPECT_EQ(results.compensation[1], 0.0f);
}

TEST_F(CalibrateDelayObject, ALoudspeakerWithoutAClearArrivalIsNamedOnTheConsole)
{
    // Loudspeaker 2 is silent: its response is noise, its delay a noise peak.
    t_object* box = create("@speakers 3 @initwith \"/sweep/order 12\"");
    std::vector<maxsim::Room::Speaker> speakers(3);
    speakers[0].direct = {441.0, 1.0};
    speakers[1].direct = {700.0, 0.0};
    speakers[2].direct = {882.0, 0.5};
    host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -60.0, 5));
    host->StartDsp(44100.0, 64);
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/start");
    ASSERT_TRUE(runUntilPacket(box, before, 120.0));

    std::vector<maxsim::ConsoleLine> warnings;
    for (const maxsim::ConsoleLine& line : host->GetConsole(before))
        if (line.kind == ConsoleKind::warning)
            warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string begins = "loudspeaker 2: no clear arrival in its response (peak ";
    const std::string ends = " dB above the noise): its delays are unreliable ";
    const std::string& text = warnings[0].text;
    ASSERT_GT(text.size(), begins.size() + ends.size()) << text;
    EXPECT_EQ(text.substr(0, begins.size()), begins);
    EXPECT_EQ(text.substr(text.size() - ends.size()), ends);
    EXPECT_EQ(warnings[0].className, className);
    EXPECT_EQ(warnings[0].thread, ThreadRole::other); // the deconvolution thread, as its errors

    // The results keep their shape and values: three delays, the silent one's among them, on
    // the main thread after the warning.
    const std::vector<maxsim::OutletMessage> sent = packets(box, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].thread, ThreadRole::main);
    EXPECT_GT(sent[0].sequence, warnings[0].sequence);
    const Results results = readResults(sent[0]);
    ASSERT_EQ(results.measured.size(), 3u);
    ASSERT_EQ(results.compensation.size(), 3u);
    EXPECT_NEAR(results.measured[0] * 44.1, 440.0, 0.01);
    EXPECT_NEAR(results.measured[2] * 44.1, 881.0, 0.01);
    host->StopDsp();
}

TEST_F(CalibrateDelayObject, ConsoleLinesAndImmediateAnswers)
{
    t_object* box = create("@speakers 3");
    struct Row
    {
        std::string message;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"/sweep/f0 100", "error occurred when processing \"/sweep/f0 100\". Reason: unsupported message ? "},
        {"/start 1", "error occurred when processing \"/start 1\". Reason: unsupported message ? "},
        {"/sweep/order 12.5", "error occurred when processing \"/sweep/order 12.5\". Reason: unsupported message ? "},
        {"start", "malformed OSC address (missing initial '/') : start  "},
    };
    for (const Row& row : rows)
    {
        const uint64_t before = host->GetSequence();
        host->SendText(box, row.message);
        const std::vector<maxsim::ConsoleLine> lines = host->GetConsole(before);
        ASSERT_EQ(lines.size(), 1u) << row.message;
        EXPECT_EQ(lines[0].text, row.line);
        EXPECT_EQ(lines[0].kind, ConsoleKind::error);
        EXPECT_EQ(lines[0].className, className);
    }

    // With DSP off "/dump/results" answers at once: zeros before any run.
    uint64_t before = host->GetSequence();
    host->SendText(box, "/dump/results");
    std::vector<maxsim::OutletMessage> sent = packets(box, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ToText(), "FullPacket\n  /measured/delays 0. 0. 0.\n  /calibration/delays 0. 0. 0.");

    // A second "/start" while the first one measures is refused, on the audio thread.
    std::vector<maxsim::Room::Speaker> speakers(3);
    host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
    host->StartDsp(44100.0, 64);
    host->SendText(box, "/start");
    host->RunBlocks(2);
    before = host->GetSequence();
    host->SendText(box, "/start");
    host->RunBlocks(1);
    const std::vector<maxsim::ConsoleLine> busy = host->GetConsole(before);
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0].text,
              "error occurred when processing \"/start\". Reason: vorn5.vavozuzov.ovize~ is currently busy ");
    EXPECT_EQ(busy[0].thread, ThreadRole::audio);

    // Freed in the middle of a run: nothing more arrives.
    before = host->GetSequence();
    host->FreeBox(box);
    host->StopDsp();
    host->PumpDeferred();
    EXPECT_EQ(host->GetSequence(), before);
}

TEST_F(CalibrateDelayObject, DumpAndPattrReadTheStateWhileTheAudioAppliesMessages)
{
    // "/dump" and pattr's "getvalueof" read the state on the main thread while the audio thread
    // applies the queued "/sweep/order" messages (ThreadSanitizer: no race).
    t_object* box = create("@speakers 2");
    auto orderOf = [](const maxsim::Dictionary& state) {
        for (const maxsim::DictionaryEntry& entry : state)
            if (entry.key == "/sweep/order" && entry.atoms.size() == 1)
                return entry.atoms[0].ToText();
        return std::string();
    };
    host->StartDsp(44100.0, 64);
    host->StartFreeRunning();
    // From the first order the audio has applied on, every reading is one of the two sent.
    host->SendText(box, "/sweep/order 12");
    for (int wait = 0; wait < 2000 && orderOf(host->GetValueOf(box)) != "12"; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(orderOf(host->GetValueOf(box)), "12");
    for (int i = 0; i < 20; ++i)
    {
        host->SendText(box, i % 2 == 0 ? "/sweep/order 10" : "/sweep/order 12");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        host->Send(box, "/dump", {});
        const std::string order = orderOf(host->GetValueOf(box));
        EXPECT_TRUE(order == "10" || order == "12") << order;
    }
    host->StopFreeRunning();
    host->StopDsp();
    EXPECT_EQ(orderOf(host->GetValueOf(box)), "12");
    const uint64_t before = host->GetSequence();
    host->Send(box, "/dump", {});
    const std::vector<maxsim::OutletMessage> dumped = host->GetOutletMessages(box, before);
    ASSERT_FALSE(dumped.empty());
    EXPECT_NE(dumped.back().ToText().find("/sweep/order 12"), std::string::npos) << dumped.back().ToText();
    EXPECT_TRUE(host->GetConsole().empty());
}

namespace
{
const std::string stoppedByAudio =
    "error occurred: the audio stopped during the calibration: the calibration is stopped ";

/** Where the sweep of each channel of the box's capture starts: the block its first sample that is
    not 0 lies in, from the first sample of the capture; -1 for a channel that did not sound. */
std::vector<long> SweepStarts(const maxsim::Host& host, t_object* box, int channels, long vectorSize)
{
    std::vector<long> starts;
    for (int c = 0; c < channels; ++c)
    {
        const std::vector<double> samples = host.GetCapturedSignal(box, c);
        const auto sound = std::find_if(samples.begin(), samples.end(), [](double x) { return x != 0.0; });
        starts.push_back(sound == samples.end() ? -1L
                                                : static_cast<long>(sound - samples.begin()) / vectorSize * vectorSize);
    }
    return starts;
}
} // namespace

TEST_F(CalibrateDelayObject, AnAudioStopDuringARecordingStopsTheRunOneAfterItDoesNot)
{
    // Two loudspeakers, order 12 at 44.1 kHz and 64 samples: each recording takes L + P + B =
    // 8256 samples, 129 blocks from the block its sweep starts in. The audio stops after the given
    // number of those blocks and starts again at the same rate and vector size (the room loses
    // the sound in flight, as a device does), at once or after a pause: inside the recording the
    // run stops with an error and a new "/start" measures again; once the recording is whole (the
    // deconvolution under way, or the next loudspeaker due) the run goes on, unless the audio
    // comes back at another vector size.
    struct Row
    {
        long blocks;
        int pauseMs;
        bool stops;
        long vectorSize = 64;
    };
    const std::vector<Row> rows = {{1, 0, true},   {40, 2, true},   {64, 0, true},    {65, 0, true},
                                   {128, 0, true}, {128, 50, true}, {129, 0, false},  {129, 200, false},
                                   {64, 0, true, 32}, {129, 200, false, 32}};
    const std::string stoppedByBlockSize =
        "error occurred: the block size changed during the calibration: the calibration is stopped ";
    for (const Row& row : rows)
    {
        SCOPED_TRACE("stopped after " + std::to_string(row.blocks) + " blocks of the recording, back at "
                     + std::to_string(row.vectorSize));
        start(maxsim::Host::Settings());
        t_object* box = create("@speakers 2 @initwith \"/sweep/order 12\"");
        std::vector<maxsim::Room::Speaker> speakers(2);
        speakers[0].direct.delay = 300.0;
        speakers[1].direct.delay = 700.0;
        host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
        host->CaptureSignals(box, 64 * 1024);
        host->StartDsp(44100.0, 64);
        uint64_t before = host->GetSequence();
        host->SendText(box, "/start");
        long blocks = 0;
        long sweep = -1;
        while (sweep < 0 && blocks < 1000)
        {
            host->RunBlocks(1);
            ++blocks;
            sweep = SweepStarts(*host, box, 1, 64)[0];
        }
        ASSERT_GE(sweep, 0);
        host->RunBlocks(row.blocks - (blocks - sweep / 64));
        const uint64_t stop = host->GetSequence();
        host->StopDsp();
        // Said when the audio stops, not when it comes back.
        EXPECT_EQ(consoleTexts(ConsoleKind::error, stop),
                  row.stops ? std::vector<std::string>{stoppedByAudio} : std::vector<std::string>{});
        std::this_thread::sleep_for(std::chrono::milliseconds(row.pauseMs));
        host->StartDsp(44100.0, row.vectorSize);
        if (!row.stops && row.vectorSize != 64)
        {
            // The first block at the new size, or the deconvolution's end, whichever comes first
            // (a loaded machine may run neither for a while), stops the run: no results.
            EXPECT_TRUE(runUntilConsole(ConsoleKind::error, stop, 120.0));
            EXPECT_FALSE(runUntilPacket(box, before, 0.5));
            EXPECT_EQ(consoleTexts(ConsoleKind::error, stop), std::vector<std::string>{stoppedByBlockSize});
            host->StopDsp();
            continue;
        }
        if (row.stops)
        {
            EXPECT_FALSE(runUntilPacket(box, before, 0.5));
            // The stopped run does not resume: "/start" begins again.
            const std::optional<uint64_t> accepted = startOnceIdle(box);
            ASSERT_TRUE(accepted);
            before = *accepted;
        }
        ASSERT_TRUE(runUntilPacket(box, before, 120.0));
        EXPECT_TRUE(consoleTexts(ConsoleKind::error, row.stops ? before : stop).empty());
        const Results results = readResults(packets(box, before).at(0));
        ASSERT_EQ(results.compensation.size(), 2u);
        EXPECT_NEAR(results.compensation[0] * 44.1, 400.0, 1.35);
        EXPECT_EQ(results.compensation[1], 0.0f);
        host->StopDsp();
    }
}

TEST_F(CalibrateDelayObject, TheAudioStoppedAtRandomBlocksNeverLeavesAWrongDelayUnsaid)
{
    // Three loudspeakers at order 10 (recordings of L + P + B = 2112 samples, 33 blocks of 64).
    // The audio stops at random blocks, stays off up to 2 ms, and starts again at the same rate
    // and vector size. Each stop is judged from the loudspeakers' own output: inside a recording
    // (from the block its sweep starts in to the end of its 2112 samples) the run stops with the
    // error and sends no result; anywhere else it goes on, and a run that ends has right delays.
    const long S = 2112;
    std::mt19937 random(51);
    int stops = 0;
    int goneOn = 0;
    for (int run = 0; run < (underThreadSanitizer ? 8 : 24); ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        start(maxsim::Host::Settings());
        t_object* box = create("@speakers 3 @initwith \"/sweep/order 10\"");
        std::vector<maxsim::Room::Speaker> speakers(3);
        speakers[0].direct.delay = 120.0;
        speakers[1].direct.delay = 300.5;
        speakers[2].direct.delay = 45.0;
        host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
        host->CaptureSignals(box, 64 * 20000);
        std::vector<long> restarts;
        for (int i = 0; i < 3; ++i)
            restarts.push_back(std::uniform_int_distribution<long>(1, 400)(random));
        std::sort(restarts.begin(), restarts.end());
        host->StartDsp(44100.0, 64);
        const uint64_t before = host->GetSequence();
        host->SendText(box, "/start");

        std::vector<long> sweeps(3, -1); // each loudspeaker's sweep start, in samples since "/start"
        long samples = 0;
        long segment = 0; // where the capture since the last start of the audio begins
        size_t next = 0;
        bool stopped = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stopped && packets(box, before).empty() && std::chrono::steady_clock::now() < end)
        {
            if (next < restarts.size() && samples / 64 == restarts[next])
            {
                ++next;
                const std::vector<long> found = SweepStarts(*host, box, 3, 64);
                bool inRecording = false;
                for (size_t c = 0; c < 3; ++c)
                {
                    if (sweeps[c] < 0 && found[c] >= 0)
                        sweeps[c] = segment + found[c];
                    inRecording = inRecording || (sweeps[c] >= 0 && samples < sweeps[c] + S);
                }
                const uint64_t stop = host->GetSequence();
                host->StopDsp();
                const std::vector<std::string> errors = consoleTexts(ConsoleKind::error, stop);
                std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
                host->StartDsp(44100.0, 64);
                segment = samples;
                if (inRecording)
                {
                    EXPECT_EQ(errors, std::vector<std::string>{stoppedByAudio}) << "at sample " << samples;
                    stopped = true;
                    ++stops;
                }
                else
                {
                    EXPECT_TRUE(errors.empty()) << "at sample " << samples;
                    ++goneOn;
                }
            }
            host->RunBlocks(1);
            samples += 64;
            host->PumpDeferred();
        }
        if (stopped)
        {
            host->RunBlocks(100);
            host->PumpDeferred();
            EXPECT_TRUE(packets(box, before).empty());
            continue;
        }
        ASSERT_EQ(packets(box, before).size(), 1u);
        EXPECT_TRUE(consoleTexts(ConsoleKind::error, before).empty());
        const Results results = readResults(packets(box, before)[0]);
        ASSERT_EQ(results.compensation.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(results.compensation[i] * 44.1, 300.5 - speakers[i].direct.delay, 1.35) << i;
    }
    // Both kinds of stop were met.
    EXPECT_GT(stops, 0);
    EXPECT_GT(goneOn, 0);
}

TEST(CalibrateDelayCommandLine, MaxsimPrintsTheResultsPacket)
{
    int status = -1;
    const std::string output = kel_test::RunProgram(
        {MAXSDK_MAXSIM, VORN_CALIBRATE_DELAY_MODULE, "vorn5.vavozuzov.ovize~ @speakers 2 @initwith \"/sweep/order 10\"",
         "--delays", "100,145", "--quiet", "--time-limit", "600", "/start"},
        &status);
    EXPECT_EQ(status, 0) << output;
    // Whole-sample delays arrive one sample early (99 and 144 samples at 44.1 kHz).
    EXPECT_EQ(output, "outlet 0: /dsp/latency 0\n"
                      "outlet 2: /dsp/latency 0\n"
                      "outlet 2: FullPacket\n"
                      "  /measured/delays 2.2448978 3.2653062\n"
                      "  /calibration/delays 1.0204082 0.\n");
}

namespace
{
/** What one run of maxsim with the calibration printed: the warning naming each loudspeaker (its
    reason, "" for none) and the measured delays in samples. */
struct CalibrationRun
{
    int status = -1;
    std::string output;
    std::vector<std::string> reasons;
    std::vector<double> measured;
};

CalibrationRun runCalibration(const std::vector<std::string>& arguments, size_t numSpeakers, double rate)
{
    // maxsim's own limit of 60 s of wall time is short of an order-18 run under ThreadSanitizer
    // on a loaded machine; the test's time-out bounds it. The audio waits for the object's work,
    // as a device's would: the next sweep as soon as a device could bring it, the same run
    // whatever the machine's load.
    std::vector<std::string> argv = {MAXSDK_MAXSIM, "--quiet", "--time-limit", "600", "--wait-for-work",
                                     VORN_CALIBRATE_DELAY_MODULE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back("/start");
    CalibrationRun run;
    run.output = kel_test::RunProgram(argv, &run.status);
    run.reasons.assign(numSpeakers, "");
    const std::string warning = "warning: vorn5.vavozuzov.ovize~: loudspeaker ";
    const std::string unclear = ": no clear arrival in its response (";
    const std::string measured = "  /measured/delays ";
    for (const std::string& line : kel_test::SplitLines(run.output))
    {
        if (line.compare(0, warning.size(), warning) == 0)
        {
            const size_t number = std::stoul(line.substr(warning.size()));
            const size_t open = line.find(unclear);
            const size_t close = line.rfind("): its delays are unreliable");
            if (number >= 1 && number <= numSpeakers && open != std::string::npos && close != std::string::npos)
                run.reasons[number - 1] = line.substr(open + unclear.size(), close - open - unclear.size());
        }
        else if (line.compare(0, measured.size(), measured) == 0)
        {
            std::istringstream values(line.substr(measured.size()));
            double ms = 0.0;
            while (values >> ms)
                run.measured.push_back(ms * rate / 1000.0);
        }
    }
    return run;
}
} // namespace

TEST(CalibrateDelayCommandLine, LoudspeakersHeardAfterTheResponseWindowAreNamed)
{
    // Each row is a whole calibration; each loudspeaker either is named with the reason given
    // (any reason for "*", a weak response for "peak") or is read within 2 samples of its delay
    // less the audio path's lead at the rate (a clear arrival's reading: 1 sample at 22.05 to
    // 48 kHz, 7 at 192 kHz, 15 at 352.8 and 384 kHz); "?" is either. A late loudspeaker's
    // reading is not compared.
    const std::string late = "it arrives after the end of the sweep";
    const std::string earlier = "a sound that began before its sweep reaches its recording";
    struct Row
    {
        const char* name;
        std::vector<std::string> arguments;
        double rate;
        double lead;
        std::vector<double> delays;
        std::vector<std::string> reasons;
    };
    const std::vector<Row> rows = {
        // The window's end and past it (order 12: 4096 samples; order 18: 262144).
        {"just past the window", {"--sr", "44100", "--delays", "4104", "--noise", "-60", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         44100, 1, {4104}, {late}},
        {"past the window at 96 kHz", {"--sr", "96000", "--vs", "64", "--delays", "10ms,44ms", "--noise", "-70", "vorn5.vavozuzov.ovize~ @speakers 2", "/sweep/order 12"},
         96000, 3, {960, 4224}, {"", late}},
        {"past the window at order 18", {"--seed", "4", "--sr", "44100", "--vs", "32", "--delays", "262273.473", "--gains", "0.8", "--noise", "-45", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 18"},
         44100, 1, {262273.473}, {late}},
        // 1.4 to 1.9 sweep lengths away: the period holds the sweep in part.
        {"held in part at order 12", {"--sr", "44100", "--noise", "-60", "--delays", "300,7000,1200", "vorn5.vavozuzov.ovize~ @speakers 3", "/sweep/order 12"},
         44100, 1, {300, 7000, 1200}, {"", late, ""}},
        {"held in part at order 14", {"--sr", "44100", "--noise", "-60", "--delays", "300,23384,1200", "vorn5.vavozuzov.ovize~ @speakers 3", "/sweep/order 14"},
         44100, 1, {300, 23384, 1200}, {"", late, ""}},
        {"held in part at order 13", {"--sr", "44100", "--noise", "-60", "--delays", "15506.835", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 13"},
         44100, 1, {15506.835}, {late}},
        // 200 samples of the sweep's start held at the period's end: in noise, the smear of the
        // cut outweighs the pulse of what is held, and the readings share it.
        {"held in part, its cut outweighing its pulse", {"--sr", "44100", "--noise", "-50", "--delays", "32568", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 14"},
         44100, 1, {32568}, {late}},
        // 186 samples of the sweep's start held at the end of a long period, in noise.
        {"held in part, its start at the end of a long period", {"--sr", "32000", "--vs", "4096", "--noise", "-46.47", "--seed", "809714713", "--delays", "261957.837", "--gains", "0.2895", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 17"},
         32000, 1, {261957.837}, {late}},
        // f1 above the Nyquist frequency.
        {"just past the window at 22.05 kHz", {"--sr", "22050", "--delays", "4112,4120,4140,4300", "vorn5.vavozuzov.ovize~ @speakers 4", "/sweep/order 12"},
         22050, 1, {4112, 4120, 4140, 4300}, {late, late, late, late}},
        // Lobes of 10 samples: a late sound read 13 samples short.
        {"just past the window at 192 kHz", {"--sr", "192000", "--delays", "2000,4103", "vorn5.vavozuzov.ovize~ @speakers 2", "/sweep/order 12"},
         192000, 7, {2000, 4103}, {"", late}},
        {"just past the window at 192 kHz, order 16", {"--sr", "192000", "--delays", "65544", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 16"},
         192000, 7, {65544}, {late}},
        // A direct sound half a sample off the grid, a weaker reflection on it past the window.
        {"a reflection of 0.7 past the window", {"--noise", "-60", "--delays", "1000.5", "--reflection", "1:4100:0.7", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         44100, 1, {1000.5}, {""}},
        {"a reflection of 0.9 past the window", {"--noise", "-60", "--delays", "1000.5", "--reflection", "1:4100:0.9", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         44100, 1, {1000.5}, {""}},
        {"a reflection of 0.9 past the window at 48 kHz, order 16", {"--sr", "48000", "--noise", "-60", "--delays", "30000.5", "--reflection", "1:65540:0.9", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 16"},
         48000, 1, {30000.5}, {""}},
        // Loudspeaker 4's sound goes on past its recording; loudspeaker 5's own is not in its
        // recording, which must not open on loudspeaker 4's tail.
        {"a loudspeaker after a late one", {"--sr", "44100", "--vs", "64", "--seed", "70965", "--delays", "1124,1000,1500,2000,2500", "--gains", "1,1,1,1,1", "vorn5.vavozuzov.ovize~ @speakers 5", "/sweep/order 10"},
         44100, 1, {1124, 1000, 1500, 2000, 2500}, {late, "", "*", "*", "it is silent"}},
        // Loudspeakers past their period, other than the last of the run: each later one waits
        // until every sound of a warned one has ended (3, 2, 3 and 2 sweeps away at 352.8 kHz and
        // vectors of 1; 2 and 3 sweeps away, loudspeaker 5 four samples away, at 64 kHz and 7).
        {"loudspeakers past their period at 352.8 kHz", {"--sr", "352800", "--vs", "1", "--seed", "94580", "--delays", "8216.058,16388.864,24622,16397", "--gains", "0.1482,0.258,0.1648,0.0208", "--noise", "-78.3", "--reflection", "4:18882.584:0.0062", "vorn5.vavozuzov.ovize~ @speakers 4", "/sweep/order 13"},
         352800, 15, {8216.058, 16388.864, 24622, 16397}, {late, "*", "*", "*"}},
        {"loudspeakers past their period at 64 kHz", {"--sr", "64000", "--vs", "7", "--seed", "31136", "--delays", "455,470.316,1038.033,1518,4", "--gains", "1.1799,1.2012,1.3433,0.4,0.0346", "--noise", "-51.8", "--reflection", "2:556.101:1.8018", "vorn5.vavozuzov.ovize~ @speakers 5", "/sweep/order 9"},
         64000, 1, {455, 470.316, 1038.033, 1518, 4}, {"", "", "*", "*", "?"}},
        // A direct sound weaker than its reflection just past the window (a loudspeaker behind a
        // column): the loudest sound lies past the window, the reading on the direct sound.
        {"a reflection of 0.99 of a half-sample sound at 22.05 kHz", {"--sr", "22050", "--noise", "-60", "--delays", "1000.5", "--gains", "0.5", "--reflection", "1:4101:0.495", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         22050, 1, {1000.5}, {""}},
        {"a reflection as loud as the direct sound past the window", {"--sr", "44100", "--noise", "-60", "--delays", "1000", "--gains", "0.5", "--reflection", "1:4120:0.5", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         44100, 1, {1000}, {""}},
        {"reflections of 1.5 and 2 times the direct sound past the window", {"--sr", "96000", "--noise", "-50", "--delays", "2000.25,1500", "--gains", "0.3,0.2", "--reflection", "1:4300:0.45", "--reflection", "2:6000:0.4", "vorn5.vavozuzov.ovize~ @speakers 2", "/sweep/order 12"},
         96000, 3, {2000.25, 1500}, {"", ""}},
        // A sound at the window's end with a louder reflection soon after it, past the window:
        // one sound wider than a path's pulse, the louder part past the window within two lobes
        // of f1 of where the reading's sound falls under its threshold (4 samples after it at
        // 44.1 kHz, 12 at 96 kHz).
        {"a louder reflection 4 samples after a sound at the window's end", {"--sr", "44100", "--delays", "4095", "--gains", "0.4", "--reflection", "1:4099:0.6", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         44100, 1, {4095}, {""}},
        {"a louder reflection 12 samples after a sound at the window's end at 96 kHz", {"--sr", "96000", "--delays", "4093", "--gains", "0.4", "--reflection", "1:4105:0.6", "vorn5.vavozuzov.ovize~ @speakers 1", "/sweep/order 12"},
         96000, 3, {4093}, {""}},
        // Loudspeaker 3 held in part (1.19 sweeps away) in a recording that loudspeaker 2's
        // reflection (3.56 sweeps away) also reaches: the smear of its cut is what a reading finds.
        {"held in part, another's reflection in its recording", {"--sr", "22050", "--vs", "7", "--seed", "227055780", "--noise", "-67.5", "--delays", "56,8168,9708.321", "--gains", "0.0571,0.0524,0.4922", "--reflection", "1:14534.603:0.0075", "--reflection", "2:29127.339:0.0495", "--reflection", "2:8207.865:0.0335", "--reflection", "3:10091.201:0.1383", "vorn5.vavozuzov.ovize~ @speakers 3", "/sweep/order 13"},
         22050, 1, {56, 8168, 9708.321}, {"", "", late}},
        // A reflection that begins 14 samples before its loudspeaker's period ends: the period
        // does not show it, and the next recording begins within it.
        {"a reflection begun before the next sweep", {"--sr", "384000", "--vs", "64", "--seed", "893111712", "--delays", "1363,4782,234.827", "--gains", "0.3213,0.0899,0.1009", "--noise", "-67.77", "--reflection", "1:4081.8:0.5439", "vorn5.vavozuzov.ovize~ @speakers 3", "/sweep/order 11"},
         384000, 15, {1363, 4782, 234.827}, {"", earlier, ""}},
        // Right or named, whatever the noise meets: a loudspeaker 1.76 sweeps away then one 2.64
        // away; one after a reflection 4 samples before its period's end; one after a loudspeaker
        // whose start its period's end cuts after 43 samples.
        {"after a loudspeaker held in part, at 16 kHz", {"--sr", "16000", "--vs", "1", "--seed", "95786", "--delays", "28781.875,43303.040", "--gains", "0.1942,0.0488", "--noise", "-80", "vorn5.vavozuzov.ovize~ @speakers 2", "/sweep/order 14"},
         16000, 0, {28781.875, 43303.040}, {late, "*"}},
        {"after a reflection at its period's end", {"--sr", "44100", "--vs", "128", "--seed", "38857", "--delays", "1947.110,8184,60.054,16914.421,16409.185", "--gains", "0.0304,0.4674,0.3492,0.0551,0.1589", "--noise", "-73.5", "--reflection", "3:16380.110:0.3143", "vorn5.vavozuzov.ovize~ @speakers 5", "/sweep/order 13"},
         44100, 1, {1947.110, 8184, 60.054, 16914.421, 16409.185}, {"?", "?", "?", "*", "*"}},
        {"after a loudspeaker at its period's end at 352.8 kHz", {"--sr", "352800", "--vs", "7", "--seed", "57788", "--delays", "65493.161,65498.170,8033.462", "--gains", "0.5129,0.0184,0.0144", "--noise", "-80", "--reflection", "2:65550.589:0.0202", "vorn5.vavozuzov.ovize~ @speakers 3", "/sweep/order 15"},
         352800, 15, {65493.161, 65498.170, 8033.462}, {"*", "*", "?"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CalibrationRun run = runCalibration(row.arguments, row.delays.size(), row.rate);
        SCOPED_TRACE(run.output);
        EXPECT_EQ(run.status, 0);
        ASSERT_EQ(run.measured.size(), row.delays.size());
        for (size_t s = 0; s < row.delays.size(); ++s)
        {
            SCOPED_TRACE("loudspeaker " + std::to_string(s + 1));
            if (row.reasons[s].empty())
            {
                EXPECT_EQ(run.reasons[s], "");
                EXPECT_NEAR(run.measured[s], row.delays[s] - row.lead, 2.0);
            }
            else if (row.reasons[s] == "?")
            {
                if (run.reasons[s].empty())
                {
                    EXPECT_NEAR(run.measured[s], row.delays[s] - row.lead, 2.0);
                }
            }
            else if (row.reasons[s] == "*")
                EXPECT_NE(run.reasons[s], "");
            else
                EXPECT_EQ(run.reasons[s], row.reasons[s]);
        }
    }
}

TEST(CalibrateDelayCommandLine, AReflectionWhosePulseEndsWithinItsPeriodAndVectorIsReadRightOrNamed)
{
    // A reflection of loudspeaker 1 whose delay d plus the width of its pulse w (64 samples, 16
    // lobes of f1 when more) reaches at most 2L + B (B the vector): its pulse lies before the
    // next sweep's time zero, and both loudspeakers are read within 2 samples of their delay
    // less the audio path's lead, or named. A weak loudspeaker 2 after it, the reflection at the
    // boundary and just inside it; at vectors of 128 the boundary lies past 2L. At 8 kHz and
    // vectors of 1024 loudspeaker 1's sound holds the next sweep past the period: it waits also
    // for the reflection, whose sweep's end alone (above the Nyquist frequency) would otherwise
    // reach the next recording and be read as loudspeaker 2 (at 2L + 32 to 2L + 250).
    // Free-running, the next sweep comes whenever the object's work ends: soon after the
    // recording, or once the reflection has ended.
    struct Row
    {
        const char* rate;
        const char* vector;
        double lead;
        const char* order;
        std::vector<double> delays;
        const char* gains;
        const char* seed;
        const char* noise;
        const char* reflectionGain;
        std::vector<double> reflections; ///< at the boundary, 2L + B - w, and inside it
    };
    const Row rows[] = {
        {"16000", "1", 0, "10", {205, 307}, "0.35,0.02", "38857", "-73.5", "0.21", {1985, 1984.89, 1981.5}},
        {"16000", "7", 0, "10", {205, 307}, "0.35,0.02", "38857", "-73.5", "0.21", {1991, 1990.89, 1987.5}},
        {"22050", "2", 1, "10", {205, 307}, "0.35,0.02", "38857", "-73.5", "0.21", {1986, 1985.89, 1982.5}},
        {"44100", "128", 1, "10", {205, 307}, "0.35,0.02", "38857", "-73.5", "0.21", {2112, 2111.89, 2108.5}},
        {"96000", "64", 3, "10", {205, 307}, "0.35,0.02", "38857", "-73.5", "0.21", {2032, 2031.89, 2028.5}},
        {"384000", "7", 15, "10", {205, 307}, "0.35,0.02", "38857", "-73.5", "0.21", {1735, 1734.89, 1731.5}},
        {"8000", "1024", 0, "11", {1091, 324}, "0.3482,0.0398", "727153336", "-57.93", "0.5035",
         {5056, 4342.839, 4200, 4128}},
    };
    for (const bool wait : {true, false})
        for (const Row& row : rows)
            for (const double at : row.reflections)
            {
                char reflection[64];
                std::snprintf(reflection, sizeof(reflection), "1:%.3f:%s", at, row.reflectionGain);
                SCOPED_TRACE(std::string(wait ? "waiting" : "free-running") + " at " + row.rate + " Hz, vector "
                             + row.vector + ", reflection " + reflection);
                std::string delays;
                for (const double delay : row.delays)
                    delays += (delays.empty() ? "" : ",") + std::to_string(delay);
                std::vector<std::string> argv = {MAXSDK_MAXSIM, "--quiet", "--time-limit", "600"};
                if (wait)
                    argv.push_back("--wait-for-work");
                argv.insert(argv.end(), {"--sr", row.rate, "--vs", row.vector, "--seed", row.seed, "--noise", row.noise,
                                         "--delays", delays, "--gains", row.gains, "--reflection", reflection,
                                         VORN_CALIBRATE_DELAY_MODULE,
                                         std::string("vorn5.vavozuzov.ovize~ @speakers 2 @initwith \"/sweep/order ")
                                             + row.order + "\"",
                                         "/start"});
                int status = -1;
                const std::string output = kel_test::RunProgram(argv, &status);
                SCOPED_TRACE(output);
                EXPECT_EQ(status, 0);
                const std::string measured = "  /measured/delays ";
                const size_t found = output.find(measured);
                ASSERT_NE(found, std::string::npos);
                std::istringstream values(output.substr(found + measured.size()));
                for (size_t s = 0; s < row.delays.size(); ++s)
                {
                    double ms = -1.0;
                    values >> ms;
                    const std::string named = "warning: vorn5.vavozuzov.ovize~: loudspeaker " + std::to_string(s + 1) + ": ";
                    if (output.find(named) == std::string::npos)
                    {
                        EXPECT_NEAR(ms * std::stod(row.rate) / 1000.0, row.delays[s] - row.lead, 2.0)
                            << "loudspeaker " << s + 1;
                    }
                }
            }
}

TEST(CalibrateDelayCommandLine, WaitingForTheObjectsWorkTheSameSeedGivesTheSameRunWhateverTheLoad)
{
    // With --wait-for-work the next sweep starts in the block after the previous recording, so
    // the noise of the seed, a loudspeaker's sound spilling past its period and a reflection
    // meet every sweep at the same samples: the same run, line for line, also with the machine
    // loaded. Free-running, the readings that the noise or a spill limit change from run to run.
    // The order comes with the box or, while the audio runs, as a message: the first sweep then
    // waits for its making on the object's thread, which the audio waits for too.
    const std::vector<std::vector<std::string>> rows = {
        // A strong reflection of loudspeaker 2; loudspeaker 5 weak and 4 samples away.
        {"--sr", "64000", "--vs", "7", "--seed", "31136", "--delays", "455,470.316,1038.033,1518,4", "--gains",
         "1.1799,1.2012,1.3433,0.4,0.0346", "--noise", "-51.8", "--reflection", "2:556.101:1.8018",
         "vorn5.vavozuzov.ovize~ @speakers 5 @initwith \"/sweep/order 9\""},
        // Loudspeaker 2's reflection lands past its period, in loudspeaker 3's recording.
        {"--sr", "16000", "--vs", "1", "--seed", "19324", "--delays", "33,1002.737,152.883", "--gains",
         "0.0806,0.0707,0.0719", "--noise", "-29.7", "--reflection", "1:155.888:0.0484", "--reflection",
         "2:2064.186:0.0424", "vorn5.vavozuzov.ovize~ @speakers 3 @initwith \"/sweep/order 10\""},
        // Quiet loudspeakers in loud noise, one past its period.
        {"--sr", "48000", "--vs", "64", "--seed", "8", "--delays", "300,9000.5,1200,60", "--gains", "0.02,0.05,0.03,0.02",
         "--noise", "-40", "vorn5.vavozuzov.ovize~ @speakers 4 @initwith \"/sweep/order 12\""},
        // Vectors of 1 at 352.8 kHz: weak loudspeakers, one heard after the sweep's end, one past its period.
        {"--sr", "352800", "--vs", "1", "--seed", "3", "--delays", "1000,4500.25,50,2100", "--gains", "0.05,0.3,0.04,0.1",
         "--noise", "-45", "vorn5.vavozuzov.ovize~ @speakers 4 @initwith \"/sweep/order 11\""},
        // The order as a message while the audio runs: the sweep made on the object's thread.
        {"--sr", "64000", "--vs", "7", "--seed", "31136", "--delays", "455,470.316,1038.033,1518,4", "--gains",
         "1.1799,1.2012,1.3433,0.4,0.0346", "--noise", "-51.8", "--reflection", "2:556.101:1.8018",
         "vorn5.vavozuzov.ovize~ @speakers 5", "/sweep/order 9"},
        {"--sr", "44100", "--vs", "128", "--seed", "38857", "--delays", "1947.110,8184,60.054,16914.421,16409.185",
         "--gains", "0.0304,0.4674,0.3492,0.0551,0.1589", "--noise", "-73.5", "--reflection", "3:16380.110:0.3143",
         "vorn5.vavozuzov.ovize~ @speakers 5", "/sweep/order 13"},
    };
    for (const std::vector<std::string>& row : rows)
    {
        SCOPED_TRACE(row.back() + " at " + row[1] + " Hz");
        std::vector<std::string> argv = {MAXSDK_MAXSIM, "--quiet", "--time-limit", "600", "--wait-for-work",
                                         VORN_CALIBRATE_DELAY_MODULE};
        argv.insert(argv.end(), row.begin(), row.end());
        argv.push_back("/start");
        int status = -1;
        const std::string first = kel_test::RunProgram(argv, &status);
        EXPECT_EQ(status, 0) << first;
        EXPECT_NE(first.find("/measured/delays "), std::string::npos) << first;
        EXPECT_EQ(kel_test::RunProgram(argv, &status), first);

        // Four busy loops meanwhile.
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < 4; ++i)
            busy.emplace_back([&stop] {
                volatile uint64_t spins = 0;
                while (!stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
        const std::string loaded = kel_test::RunProgram(argv, &status);
        stop = true;
        for (std::thread& thread : busy)
            thread.join();
        EXPECT_EQ(status, 0) << loaded;
        EXPECT_EQ(loaded, first);
    }
}
