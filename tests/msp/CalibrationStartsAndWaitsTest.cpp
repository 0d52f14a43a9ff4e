// vorn5.vavozuzov.ovize~: what "/stop" stops, when each sweep begins after the previous one, and
// the host rates "/start" refuses; in the stand-in host (both of its audio modes) and through
// maxsim's command line.

#include "MaxSimHost.h"
#include "MaxSimRoom.h"
#include "ObjectState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

/** The refusal of "/start" at a host rate outside 8000-384000 Hz, as the console shows it. */
std::string rateRefusal(const std::string& rate)
{
    return "error occurred when processing \"/start\". Reason: the host's samplerate (" + rate
           + " Hz) is outside 8000-384000 Hz: the calibration cannot start ";
}

/** The wait after a warned loudspeaker or a stop: 5L + 2B + 64 samples, or 16 lobes of f1. */
double waitRule(long L, long B, double rate)
{
    const double lobe = std::ceil(rate / 20000.0);
    return 5.0 * static_cast<double>(L) + 2.0 * static_cast<double>(B) + std::max(64.0, 16.0 * lobe);
}

/** A sweep's beginning in a loudspeaker's output: its first sample (0) before the first sample
    that is not 0 after at least a pause's silence. */
struct Onset
{
    int channel;
    size_t segment; ///< which audio start (StartDsp) it lies in
    long sample;    ///< from that start
};

class CalibrationRuns : public ::testing::Test
{
protected:
    void start(bool waitForWork)
    {
        host.reset();
        maxsim::Host::Settings settings;
        settings.waitForWork = waitForWork;
        host = std::make_unique<maxsim::Host>(settings);
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        onsets.clear();
        segments.clear();
    }

    t_object* create(const std::string& arguments, const std::vector<maxsim::Room::Speaker>& speakers,
                     double noiseDb = -1000.0)
    {
        t_object* box = host->CreateBox(std::string(className) + " " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, noiseDb, 1));
        host->CaptureSignals(box, 1L << 18);
        silence.assign(speakers.size(), 1L << 30);
        return box;
    }

    /** Starts (or restarts) the audio: a new segment of the output read. */
    void startDsp(t_object* box, double rate, long vectorSize)
    {
        if (!segments.empty())
            readOutput(box);
        host->StartDsp(rate, vectorSize);
        segments.push_back({rate, 0});
    }

    /** Runs blocks (at most 2^18 samples between reads of the output), reading the output. */
    void run(t_object* box, long blocks, long vectorSize)
    {
        const long most = std::max(1L, (1L << 18) / vectorSize);
        while (blocks > 0)
        {
            const long now = std::min(blocks, most);
            host->RunBlocks(now);
            blocks -= now;
            readOutput(box);
        }
        host->PumpDeferred();
    }

    /** Runs until the box sends a packet after the sequence number (or 600 s of wall time). */
    bool runUntilPacket(t_object* box, uint64_t after, long vectorSize)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while (std::chrono::steady_clock::now() < end)
        {
            run(box, std::max(1L, 4096 / vectorSize), vectorSize);
            if (!packets(box, after).empty())
                return true;
        }
        return false;
    }

    void readOutput(t_object* box)
    {
        const std::vector<std::vector<double>> channels = host->TakeCapturedSignals(box);
        const long base = segments.back().samples;
        const size_t length = channels.empty() ? 0 : channels[0].size();
        for (size_t c = 0; c < channels.size(); ++c)
            for (size_t n = 0; n < length; ++n)
            {
                if (channels[c][n] == 0.0)
                {
                    ++silence[c];
                    continue;
                }
                if (silence[c] >= 64)
                    onsets.push_back({static_cast<int>(c), segments.size() - 1, base + static_cast<long>(n) - 1});
                silence[c] = 0;
            }
        segments.back().samples += static_cast<long>(length);
    }

    /** The time from one onset to a later one, in samples of the later one's rate. */
    double gap(const Onset& from, const Onset& to) const
    {
        const double rate = segments[to.segment].rate;
        double seconds = 0.0;
        for (size_t s = from.segment; s < to.segment; ++s)
            seconds += static_cast<double>(segments[s].samples) / segments[s].rate;
        seconds += static_cast<double>(to.sample) / rate - static_cast<double>(from.sample) / segments[from.segment].rate;
        return seconds * rate;
    }

    std::vector<maxsim::OutletMessage> packets(t_object* box, uint64_t after) const
    {
        return msp_test::FullPackets(*host, box, after);
    }

    std::vector<std::string> errors(uint64_t after) const
    {
        std::vector<std::string> texts;
        for (const maxsim::ConsoleLine& line : host->GetConsole(after))
            if (line.kind == maxsim::ConsoleKind::error)
                texts.push_back(line.text);
        return texts;
    }

    struct Segment
    {
        double rate;
        long samples;
    };

    std::unique_ptr<maxsim::Host> host;
    std::vector<Onset> onsets;
    std::vector<Segment> segments;
    std::vector<long> silence;
};

std::vector<maxsim::Room::Speaker> room(std::vector<double> delays, std::vector<double> gains)
{
    std::vector<maxsim::Room::Speaker> speakers(delays.size());
    for (size_t i = 0; i < delays.size(); ++i)
        speakers[i].direct = {delays[i], gains[i]};
    return speakers;
}
} // namespace

TEST_F(CalibrationRuns, AStopStopsEveryStartSentBeforeItWhetherOrNotItsSweepHasBegun)
{
    // The messages of each row reach the box between two blocks: the "/start"s are queued for the
    // next block, the "/stop" acts at once. A "/stop" after a "/start" stops that run before its
    // first sweep (no sweep, no delays, the calibration stopped and idle), also when another
    // message is queued after the "/stop"; a "/start" after the "/stop" starts. Also a start that
    // waits for the previous run's sounds when "/stop" comes.
    struct Row
    {
        std::string name;
        std::vector<std::string> messages;
        bool runs;
        bool afterAStoppedSweep = false;
    };
    const std::vector<Row> rows = {
        {"start, stop", {"/start", "/stop"}, false},
        {"start, stop, order", {"/start", "/stop", "/sweep/order 10"}, false},
        {"start, stop, dsp", {"/start", "/stop", "/dsp/mute 0"}, false},
        {"order, start, stop", {"/sweep/order 9", "/start", "/stop"}, false},
        {"start, start, stop", {"/start", "/start", "/stop"}, false},
        {"start, stop, start", {"/start", "/stop", "/start"}, true},
        {"start, stop, stop", {"/start", "/stop", "/stop"}, false},
        {"a start waiting for the previous run's sounds, stop", {"/start", "/stop"}, false, true},
    };
    struct Host
    {
        double rate;
        long vectorSize;
    };
    for (const bool waitForWork : {true, false})
        for (const Host& setting : {Host{48000.0, 128}, Host{44100.0, 64}, Host{96000.0, 512}, Host{22050.0, 1}})
            for (const Row& row : rows)
            {
                SCOPED_TRACE(row.name + (waitForWork ? ", waiting for work, " : ", free-running, ")
                             + std::to_string(setting.rate) + " Hz, vectors of " + std::to_string(setting.vectorSize));
                start(waitForWork);
                t_object* box = create("@speakers 2 @initwith \"/sweep/order 10\"", room({40.0, 90.0}, {1.0, 1.0}));
                const long B = setting.vectorSize;
                startDsp(box, setting.rate, B);
                if (row.afterAStoppedSweep)
                {
                    host->SendText(box, "/start");
                    run(box, 2, B);
                    ASSERT_EQ(onsets.size(), 1u);
                    host->SendText(box, "/stop");
                    run(box, 2, B);
                }
                const size_t sweeps = onsets.size();
                // A completed run's delays first: a stopped run leaves zeros, as any stop does.
                const uint64_t before = host->GetSequence();
                for (const std::string& message : row.messages)
                    host->SendText(box, message);
                if (row.runs)
                {
                    ASSERT_TRUE(runUntilPacket(box, before, B));
                    const std::string text = packets(box, before).at(0).ToText();
                    EXPECT_EQ(text.find("/measured/delays 0. 0."), std::string::npos) << text;
                    EXPECT_EQ(onsets.size(), sweeps + 2);
                }
                else
                {
                    // Long enough for both loudspeakers of a run and the wait before it.
                    run(box, (14 * 1024 + 4 * B) / B + 4, B);
                    EXPECT_TRUE(packets(box, before).empty());
                    EXPECT_EQ(onsets.size(), sweeps);
                    const std::vector<std::string> states = host->DescribeRuns();
                    ASSERT_EQ(states.size(), 1u);
                    EXPECT_NE(states[0].find("(start pending no, stopped yes); measurement measuring no"),
                              std::string::npos)
                        << states[0];
                    const uint64_t dumped = host->GetSequence();
                    host->SendText(box, "/dump/results");
                    run(box, 1, B);
                    ASSERT_EQ(packets(box, dumped).size(), 1u);
                    EXPECT_EQ(packets(box, dumped)[0].ToText(),
                              "FullPacket\n  /measured/delays 0. 0.\n  /calibration/delays 0. 0.");
                }
                EXPECT_TRUE(errors(before).empty());
                host->StopDsp();
            }
}

TEST_F(CalibrationRuns, EachSweepWaitsFromTheBlockThePreviousOneBeganIn)
{
    // The gap between sweeps after a warned loudspeaker (loudspeaker 1 is silent) or a stop is at
    // least 5L + 2B + 64 samples (16 lobes of f1 when more), with the L and B of the earlier sweep,
    // counted from the block it began in. The order changes before "/start" (the first sweep then
    // waits for its making), and in the rows with a second rate the first run is stopped during
    // its sweep and the audio restarted at that rate before the order changes and "/start" comes
    // again: the wait is the time it stands for at the new rate. Waiting for the object's work,
    // the gap is the rule rounded up to the block; free-running, at least the rule.
    struct Row
    {
        double rate;
        long vectorSize;
        double newRate = 0.0; ///< 0: no restart
        long newVectorSize = 0;
    };
    const std::vector<Row> rows = {
        {48000.0, 64},           {48000.0, 1024},          {44100.0, 7},           {8000.0, 1},
        {384000.0, 4096},        {48000.0, 1024, 96000.0, 64}, {96000.0, 64, 22050.0, 1024},
        {44100.0, 128, 192000.0, 7}, {16000.0, 1, 8000.0, 256},
    };
    for (const bool waitForWork : {true, false})
        for (const Row& row : rows)
        {
            const std::string mode = waitForWork ? "waiting for work" : "free-running";
            SCOPED_TRACE(mode + ", " + std::to_string(row.rate) + " Hz, vectors of " + std::to_string(row.vectorSize)
                         + (row.newRate > 0.0 ? ", then " + std::to_string(row.newRate) + " Hz" : std::string()));
            start(waitForWork);
            t_object* box = create("@speakers 2 @initwith \"/sweep/order 11\"", room({300.0, 300.0}, {0.0, 1.0}));
            startDsp(box, row.rate, row.vectorSize);
            long B = row.vectorSize;
            struct Expected
            {
                long L;
                long B;
                double rate;
            };
            std::vector<Expected> rules; // the rule of each sweep that a later one follows
            if (row.newRate > 0.0)
            {
                host->SendText(box, "/start");
                run(box, 2, B);
                ASSERT_EQ(onsets.size(), 1u);
                host->SendText(box, "/stop");
                run(box, 2, B);
                rules.push_back({2048, B, row.rate});
                B = row.newVectorSize;
                startDsp(box, row.newRate, B);
            }
            const uint64_t before = host->GetSequence();
            host->SendText(box, "/sweep/order 12");
            host->SendText(box, "/start");
            ASSERT_TRUE(runUntilPacket(box, before, B));
            EXPECT_TRUE(errors(before).empty());
            rules.push_back({4096, B, row.newRate > 0.0 ? row.newRate : row.rate});
            ASSERT_EQ(onsets.size(), rules.size() + 1);
            for (size_t i = 0; i + 1 < onsets.size(); ++i)
            {
                const double rateNow = segments[onsets[i + 1].segment].rate;
                const double rule = waitRule(rules[i].L, rules[i].B, rules[i].rate) * rateNow / rules[i].rate;
                const double measured = gap(onsets[i], onsets[i + 1]);
                std::cout << "[ gap ] " << mode << " " << rules[i].rate << " Hz/" << rules[i].B;
                if (rateNow != rules[i].rate)
                    std::cout << " -> " << rateNow << " Hz/" << B;
                std::cout << ": " << measured << " samples, rule " << rule << "\n";
                EXPECT_GE(measured, rule - 1e-6) << "gap " << i + 1;
                if (waitForWork)
                {
                    EXPECT_LE(measured, std::ceil(rule) + static_cast<double>(B) + 1.0) << "gap " << i + 1;
                }
            }
            host->StopDsp();
        }
}

TEST_F(CalibrationRuns, AfterAClearReadingTheNextSweepWaitsForTheLastSoundItShows)
{
    // Loudspeaker 1 reads clear, with a reflection of 0.3 that arrives a few samples past its
    // window in loud noise: its pulse is the last sound its period shows, the few samples of its
    // sweep past the period too weak to end the period on a sound. That sweep goes on past the
    // recording: the next one begins once it has reached the microphone whole (r + L + B
    // samples after the first began), not with the next block after the recording.
    struct Row
    {
        double rate;
        long vectorSize;
        double reflection; ///< samples past L
    };
    const long L = 4096;
    const std::vector<Row> rows = {
        {44100.0, 1, 6.0}, {44100.0, 1, 16.0}, {96000.0, 1, 10.0}, {48000.0, 7, 6.0}, {48000.0, 7, 16.0},
    };
    for (const bool waitForWork : {true, false})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(waitForWork ? "waiting for work, " : "free-running, ") + std::to_string(row.rate)
                         + " Hz, vectors of " + std::to_string(row.vectorSize) + ", a reflection at L + "
                         + std::to_string(row.reflection));
            start(waitForWork);
            std::vector<maxsim::Room::Speaker> speakers = room({300.0, 500.0}, {1.0, 1.0});
            const double r = static_cast<double>(L) + row.reflection;
            speakers[0].reflections.push_back({r, 0.3});
            t_object* box = create("@speakers 2 @initwith \"/sweep/order 12\"", speakers, -30.0);
            startDsp(box, row.rate, row.vectorSize);
            const uint64_t before = host->GetSequence();
            host->SendText(box, "/start");
            ASSERT_TRUE(runUntilPacket(box, before, row.vectorSize));
            for (const maxsim::ConsoleLine& line : host->GetConsole(before))
                EXPECT_NE(line.kind, maxsim::ConsoleKind::warning) << line.text;
            ASSERT_EQ(onsets.size(), 2u);
            const double measured = gap(onsets[0], onsets[1]);
            std::cout << "[ clear gap ] " << row.rate << " Hz/" << row.vectorSize << ", reflection at " << r << ": "
                      << measured << " samples, its sound ends at " << r + L + row.vectorSize << "\n";
            EXPECT_GE(measured, r + static_cast<double>(L + row.vectorSize));
            host->StopDsp();
        }
}

TEST_F(CalibrationRuns, ASweepThatComesLateAfterAClearReadingWaitsForASoundBegunByThePeriodsEnd)
{
    // Loudspeaker 1 reads clear; its reflection begins 2 samples before its period ends (d + w
    // = 2L + B - 2 at 16 kHz and vectors of 64, where its sweep's end lies above the Nyquist
    // frequency), and its sweep goes on into the next recording. The audio runs on past the
    // recording before the deconvolution has ended (free-running, as on a busy machine): met
    // then, only the end of the reflection's sweep reaches the next recording and reads as
    // loudspeaker 2. A sweep 3L/16 late still meets the reflection's pulse among the samples kept
    // before time zero (a quarter sweep more than a sweep that follows at once needs), and later
    // ones come after the reflection has ended: loudspeaker 2 is read right or named. Waiting
    // for work, the sweep follows the recording at once, as before.
    const long L = 1024;
    const long B = 64;
    const double reflection = 2046.0;
    for (const long lateBy : {0L, 3 * L / 16, L / 2, 3 * L / 4})
    {
        SCOPED_TRACE("the audio " + std::to_string(lateBy) + " samples past the recording");
        start(lateBy == 0);
        std::vector<maxsim::Room::Speaker> speakers = room({826.0, 581.0}, {0.3022, 0.041});
        speakers[0].reflections.push_back({reflection, 0.6031});
        t_object* box = create("@speakers 2 @initwith \"/sweep/order 10\"", speakers, -53.52);
        startDsp(box, 16000.0, B);
        const uint64_t before = host->GetSequence();
        host->SendText(box, "/start");
        for (long n = 0; n < 1000 && onsets.empty(); ++n)
            run(box, 1, B);
        ASSERT_EQ(onsets.size(), 1u);
        // Samples since the block the sweep began in, then the rest of the recording and lateBy
        // in one go: blocks take microseconds, the deconvolution of 2L samples longer.
        const long since = segments.back().samples - onsets[0].sample / B * B;
        const long recording = 2 * L + B;
        run(box, (recording + lateBy - since + B - 1) / B, B);
        // The deconvolution ends meanwhile (on a slow machine later): the next block may start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int n = 0; n < 60000 && onsets.size() < 2 && packets(box, before).empty(); ++n)
        {
            run(box, 1, B);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_TRUE(runUntilPacket(box, before, B));
        ASSERT_EQ(onsets.size(), 2u);
        const double measuredGap = gap(onsets[0], onsets[1]);
        std::cout << "[ late start ] " << lateBy << " samples late: gap " << measuredGap << " samples\n";
        // Soon after the recording (within a block and a quarter sweep, where the deconvolution
        // keeps the reflection's pulse before time zero: a slow machine's blocks may let the
        // deconvolution end that soon) or after the reflection has reached the microphone whole.
        if (lateBy == 0)
        {
            EXPECT_LE(measuredGap, static_cast<double>(recording + B));
        }
        else
        {
            EXPECT_TRUE(measuredGap < static_cast<double>(recording + B + L / 4)
                        || measuredGap >= reflection + static_cast<double>(L + B));
        }

        bool named = false;
        for (const maxsim::ConsoleLine& line : host->GetConsole(before))
        {
            EXPECT_EQ(line.text.find("loudspeaker 1:"), std::string::npos) << line.text;
            named = named || line.text.find("loudspeaker 2:") != std::string::npos;
        }
        const std::vector<maxsim::OutletMessage> found = packets(box, before);
        ASSERT_FALSE(found.empty());
        const std::string text = found[0].ToText();
        const std::string delays = "/measured/delays ";
        const size_t at = text.find(delays);
        ASSERT_NE(at, std::string::npos) << text;
        std::istringstream values(text.substr(at + delays.size()));
        double first = 0.0;
        double second = 0.0;
        values >> first >> second;
        EXPECT_NEAR(first * 16.0, 826.0, 2.0) << text;
        if (!named)
        {
            EXPECT_NEAR(second * 16.0, 581.0, 2.0) << text;
        }
        host->StopDsp();
    }
}

TEST_F(CalibrationRuns, StartIsRefusedAtARateTheCalibrationCannotMeasureAt)
{
    // Outside 8000-384000 Hz the processor would measure at its clamped rate and report wrong
    // milliseconds: "/start" is refused with one error naming the host's rate, also when the audio
    // restarts at such a rate while the start waits for the previous run's sounds.
    struct Row
    {
        double rate;
        std::string text;
    };
    const std::vector<Row> rows = {{1000000.0, "1000000"}, {4000.0, "4000"}, {7999.5, "7999.5"}, {384001.0, "384001"}};
    for (const bool waitForWork : {true, false})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.text + (waitForWork ? " Hz, waiting for work" : " Hz, free-running"));
            for (const bool restart : {false, true})
            {
                SCOPED_TRACE(restart ? "restarted while the start waits" : "at the start");
                start(waitForWork);
                t_object* box = create("@speakers 2 @initwith \"/sweep/order 10\"", room({40.0, 90.0}, {1.0, 1.0}));
                startDsp(box, restart ? 48000.0 : row.rate, 64);
                if (restart)
                {
                    host->SendText(box, "/start");
                    run(box, 2, 64);
                    ASSERT_EQ(onsets.size(), 1u);
                    host->SendText(box, "/stop");
                    run(box, 2, 64);
                }
                const uint64_t before = host->GetSequence();
                const size_t sweeps = onsets.size();
                host->SendText(box, "/start");
                run(box, 2, 64);
                if (restart)
                {
                    EXPECT_TRUE(errors(before).empty());
                    startDsp(box, row.rate, 64);
                }
                // Longer than the wait, counted at the clamped rate.
                run(box, 1000, 64);
                const std::string refusal =
                    restart ? "error occurred: " + rateRefusal(row.text).substr(rateRefusal(row.text).find("the host's"))
                            : rateRefusal(row.text);
                EXPECT_EQ(errors(before), std::vector<std::string>{refusal});
                EXPECT_EQ(onsets.size(), sweeps);
                EXPECT_TRUE(packets(box, before).empty());
                host->StopDsp();
            }
        }
}

TEST(CalibrationCommandLine, AStopAfterAStartInTheSameBlockAndRatesOutsideTheRange)
{
    struct Row
    {
        std::vector<std::string> arguments;
        int status;
        std::string error; ///< the one error line, or none
        bool delays;
    };
    const std::string box = "vorn5.vavozuzov.ovize~ @speakers 2 @initwith \"/sweep/order 11\"";
    const std::string refused =
        "error: vorn5.vavozuzov.ovize~: " + rateRefusal("1000000") + "\n";
    // A run that gives no delays ends at 3 s of audio (status 1).
    const std::vector<Row> rows = {
        {{"--audio-limit", "3", "--sr", "48000", "--vs", "128", box, "--at", "0.1", "/start", "--at", "0.1", "/stop"}, 1, "", false},
        {{"--audio-limit", "3", "--sr", "96000", "--vs", "64", box, "--at", "0.1", "/start", "--at", "0.1", "/stop"}, 1, "", false},
        {{"--audio-limit", "3", "--sr", "44100", "--vs", "1", box, "--at", "0.05", "/start", "--at", "0.05", "/stop"}, 1, "", false},
        {{"--sr", "48000", "--vs", "1024", box, "--at", "0.1", "/start", "--at", "0.1", "/stop", "--at", "0.1", "/start"},
         0, "", true},
        // A message queued after the "/stop" leaves the start stopped.
        {{"--audio-limit", "3", "--sr", "48000", "--vs", "128", box, "--at", "0.1", "/start", "--at", "0.1", "/stop",
          "--at", "0.1", "/sweep/order 11"},
         1, "", false},
        {{"--audio-limit", "3", "--sr", "44100", "--vs", "64", box, "--at", "0.1", "/start", "--at", "0.1", "/stop",
          "--at", "0.1", "/dsp/mute 0"},
         1, "", false},
        {{"--audio-limit", "3", "--sr", "1000000", box, "/start"}, 1, refused, false},
        {{"--audio-limit", "3", "--sr", "4000", box, "/start"}, 1, "error: vorn5.vavozuzov.ovize~: " + rateRefusal("4000") + "\n", false},
        {{"--sr", "8000", box, "/start"}, 0, "", true},
        {{"--sr", "384000", box, "/start"}, 0, "", true},
    };
    for (const bool waitForWork : {true, false})
        for (const Row& row : rows)
        {
            std::vector<std::string> argv = {MAXSDK_MAXSIM, "--quiet", "--time-limit", "300", "--delays", "100,145",
                                             VORN_CALIBRATE_DELAY_MODULE};
            if (waitForWork)
                argv.push_back("--wait-for-work");
            argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
            std::string command;
            for (const std::string& word : argv)
                command += word + " ";
            SCOPED_TRACE(command);
            int status = -1;
            const std::string output = kel_test::RunProgram(argv, &status);
            SCOPED_TRACE(output);
            EXPECT_EQ(status, row.status);
            std::string errorLines;
            for (const std::string& line : kel_test::SplitLines(output))
                if (line.compare(0, 6, "error:") == 0)
                    errorLines += line + "\n";
            EXPECT_EQ(errorLines, row.error);
            EXPECT_EQ(output.find("/measured/delays ") != std::string::npos, row.delays);
        }
}

TEST(CalibrationCommandLine, APreviousLoudspeakersSoundFarBeforeTimeZeroIsNamed)
{
    // Loudspeaker 1's weak reflection begins 170 to 722 samples before its period ends, its end
    // hidden in loud noise: its sweep goes on into loudspeaker 2's recording, where its pulse lies
    // more than 2B + 64 samples before time zero, within the 64 lobes of f1 kept there at these
    // rates, and 6 dB louder than loudspeaker 2's quiet sound. Loudspeaker 2 is named, both
    // readings right.
    struct Row
    {
        std::vector<std::string> arguments;
        double rate;
        double lead;
        std::vector<double> delays;
    };
    const std::string earlier = "warning: vorn5.vavozuzov.ovize~: loudspeaker 2: no clear arrival in its response (a "
                                "sound that began before its sweep reaches its recording): its delays are unreliable ";
    const std::vector<Row> rows = {
        {{"--sr", "384000", "--vs", "1", "--seed", "4", "--delays", "59.29,471.09", "--gains", "1,0.0569",
          "--reflection", "1:3373.564:0.1867", "--noise", "-32.4", "/sweep/order 11"},
         384000.0, 15.0, {59.29, 471.09}},
        {{"--sr", "384000", "--vs", "7", "--seed", "13", "--delays", "275.50,147.31", "--gains", "1,0.0101",
          "--reflection", "1:3925.980:0.0296", "--noise", "-48.3", "/sweep/order 11"},
         384000.0, 15.0, {275.50, 147.31}},
        {{"--sr", "192000", "--vs", "7", "--seed", "8", "--delays", "295.96,395.55", "--gains", "1,0.0080",
          "--reflection", "1:7939.739:0.0186", "--noise", "-43.0", "/sweep/order 12"},
         192000.0, 7.0, {295.96, 395.55}},
    };
    for (const Row& row : rows)
    {
        std::vector<std::string> argv = {MAXSDK_MAXSIM, "--quiet", "--time-limit", "600", "--wait-for-work",
                                         VORN_CALIBRATE_DELAY_MODULE, "vorn5.vavozuzov.ovize~ @speakers 2"};
        argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
        argv.push_back("/start");
        int status = -1;
        const std::string output = kel_test::RunProgram(argv, &status);
        SCOPED_TRACE(output);
        EXPECT_EQ(status, 0);
        std::vector<std::string> warnings;
        std::vector<double> measured;
        const std::string delays = "  /measured/delays ";
        for (const std::string& line : kel_test::SplitLines(output))
        {
            if (line.compare(0, 8, "warning:") == 0)
                warnings.push_back(line);
            if (line.compare(0, delays.size(), delays) == 0)
            {
                std::istringstream values(line.substr(delays.size()));
                double ms = 0.0;
                while (values >> ms)
                    measured.push_back(ms * row.rate / 1000.0);
            }
        }
        EXPECT_EQ(warnings, std::vector<std::string>{earlier});
        ASSERT_EQ(measured.size(), row.delays.size());
        for (size_t s = 0; s < measured.size(); ++s)
            EXPECT_NEAR(measured[s], row.delays[s] - row.lead, 2.0) << "loudspeaker " << s + 1;
    }
}
