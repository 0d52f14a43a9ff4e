// vorn5.vavozuzov.ovize~ while the host's audio runs: the rate and block size are the host's
// (messages refused, recalled states skip them), a run stops when the host's audio stops during a
// recording or restarts at another rate or vector size, "@speakers" and "@mc" values, attributes
// set only at creation, the
// latency reports of the audio thread, and the start race of a message on another thread. In the
// stand-in host and through maxsim.

#include "MaxSimHost.h"
#include "ObjectState.h"
#include "AllocationCount.h"
#include "MaxSimRoom.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using maxsim::ConsoleKind;

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

class HostAudioSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.reset();
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    }

    t_object* create(const std::string& arguments)
    {
        t_object* box = host->CreateBox(std::string(className) + " " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        return box;
    }

    /** In a fresh host, an object with two loudspeakers while the audio runs at 48 kHz and 512
        samples (the values the refusals name). */
    t_object* objectWithAudioRunning()
    {
        SetUp();
        t_object* box = create("@speakers 2");
        host->StartDsp(48000.0, 512);
        return box;
    }

    /** The texts of the console lines of that kind after the sequence number. */
    std::vector<std::string> lines(ConsoleKind kind, uint64_t after) const
    {
        std::vector<std::string> texts;
        for (const maxsim::ConsoleLine& line : host->GetConsole(after))
            if (line.kind == kind)
                texts.push_back(line.text);
        return texts;
    }

    double stateValue(t_object* box, const std::string& key) const { return msp_test::StateValue(*host, box, key); }

    std::string writeFile(const std::string& name, const std::string& text) const
    {
        const std::string path = kel_test::TemporaryFolder() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    std::unique_ptr<maxsim::Host> host;
};

const std::string refusedRate = "error occurred: the sample rate follows the host while its audio runs (48000 Hz) ";
const std::string refusedBlockSize = "error occurred: the block size follows the host while its audio runs (512 samples) ";
} // namespace

TEST_F(HostAudioSettings, MessagesThatSetTheRateOrBlockSizeAreRefusedWhileTheAudioRuns)
{
    struct Row
    {
        std::string message;
        std::vector<std::string> errors;
        bool muted; ///< "/dsp/*" also acts on the other rows
    };
    const std::vector<Row> rows = {
        {"/dsp/samplerate 44100", {refusedRate}, false},
        {"/samplerate 44100.", {refusedRate}, false},
        {"/dsp/buffersize 64", {refusedBlockSize}, false},
        {"/set/dsp/samplerate 22050", {refusedRate}, false},
        {"/dsp/* 1", {refusedRate, refusedBlockSize}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        t_object* box = objectWithAudioRunning();
        const uint64_t before = host->GetSequence();
        host->SendText(box, row.message);
        host->RunBlocks(1);
        host->PumpDeferred();
        EXPECT_EQ(lines(ConsoleKind::error, before), row.errors);
        EXPECT_EQ(stateValue(box, "/dsp/samplerate"), 48000.0);
        EXPECT_EQ(stateValue(box, "/dsp/buffersize"), 512.0);
        EXPECT_EQ(stateValue(box, "/dsp/mute"), row.muted ? 1.0 : 0.0);

        // Stopped, the host's audio leaves them to the messages again (its values replace them
        // when it starts).
        host->StopDsp();
        const uint64_t stopped = host->GetSequence();
        host->SendText(box, "/dsp/samplerate 44100");
        host->SendText(box, "/dsp/buffersize 64");
        EXPECT_TRUE(lines(ConsoleKind::error, stopped).empty());
        EXPECT_EQ(stateValue(box, "/dsp/samplerate"), 44100.0);
        EXPECT_EQ(stateValue(box, "/dsp/buffersize"), 64.0);
        host->StartDsp(48000.0, 512);
        EXPECT_EQ(stateValue(box, "/dsp/samplerate"), 48000.0);
        EXPECT_EQ(stateValue(box, "/dsp/buffersize"), 512.0);
        host->StopDsp();
    }
}

TEST_F(HostAudioSettings, RateChangesMakeNoSweep)
{
    // At order 23 the sweep is 2^23 samples (64 MB, about 0.6 s) and its inverse four times that:
    // a change of rate leaves them to the start, in a packet or typed.
    struct Row
    {
        float first, second; ///< the rates sent in turn
        int count;
        bool packet;
    };
    const Row rows[] = {{96000.0f, 48000.0f, 144, true}, {44100.0f, 96000.0f, 143, true}, {96000.0f, 48000.0f, 16, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.count) + (row.packet ? " rates in a packet" : " typed rates"));
        SetUp();
        t_object* box = create("@speakers 2");
        host->SendText(box, "/sweep/order 23");
        const uint64_t before = host->GetSequence();
        // A sweep made anyway fails at once rather than at every message.
        const kel_test::MemoryCap cap(std::size_t(32) << 20);
        if (row.packet)
        {
            std::vector<char> buffer(16384);
            osc::OutboundPacketStream stream(buffer.data(), buffer.size());
            stream << osc::BeginBundleImmediate;
            for (int i = 0; i < row.count; ++i)
                stream << osc::BeginMessage("/dsp/samplerate") << (i % 2 == 0 ? row.first : row.second)
                       << osc::EndMessage;
            stream << osc::EndBundle;
            host->Send(box, "FullPacket",
                       {maxsim::Atom::Long(static_cast<t_atom_long>(stream.Size())),
                        maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(stream.Data())))});
        }
        else
            for (int i = 0; i < row.count; ++i)
                host->SendText(box, "/dsp/samplerate " + std::to_string(i % 2 == 0 ? row.first : row.second));
        EXPECT_LT(cap.Peak(), std::size_t(16) << 20);
        EXPECT_TRUE(lines(ConsoleKind::error, before).empty());
        EXPECT_EQ(stateValue(box, "/dsp/samplerate"), row.count % 2 == 0 ? row.second : row.first);
    }
}

TEST_F(HostAudioSettings, RecalledStatesSkipTheRateAndBlockSizeWithoutAWord)
{
    // A state saved at 44.1 kHz and 64 samples, muted; recalled while the host runs at 48 kHz
    // and 512: the rest of the state applies.
    const std::string preset = writeFile("state.txt", "/sweep/order 12\n/dsp/mute 1\n/dsp/samplerate 44100.\n"
                                                      "/dsp/buffersize 64\n");
    // The preset's path is as long as the temporary folder's (up to 4 KB).
    std::vector<char> packetBytes(preset.size() + 256);
    osc::OutboundPacketStream packet(packetBytes.data(), packetBytes.size());
    packet << osc::BeginBundleImmediate << osc::BeginMessage("/preset/load") << preset.c_str() << osc::EndMessage
           << osc::EndBundle;

    struct Row
    {
        std::string path;
        std::function<void(t_object*)> recall;
    };
    const std::vector<Row> rows = {
        {"/preset/load", [&](t_object* box) { host->SendText(box, "/preset/load " + preset); }},
        {"FullPacket", [&](t_object* box) {
             const auto address = static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.Data()));
             host->Send(box, "FullPacket",
                        {maxsim::Atom::Long(static_cast<t_atom_long>(packet.Size())), maxsim::Atom::Long(address)});
         }},
        {"setvalueof", [&](t_object* box) {
             maxsim::Dictionary state = host->GetValueOf(box);
             for (maxsim::DictionaryEntry& entry : state)
             {
                 if (entry.key == "/dsp/samplerate")
                     entry.atoms = {maxsim::Atom::Float(44100.0)};
                 if (entry.key == "/dsp/buffersize")
                     entry.atoms = {maxsim::Atom::Long(64)};
                 if (entry.key == "/dsp/mute")
                     entry.atoms = {maxsim::Atom::Long(1)};
             }
             host->SetValueOf(box, state);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        t_object* box = objectWithAudioRunning();
        const uint64_t before = host->GetSequence();
        row.recall(box);
        // Queued, the state applies within a few blocks.
        for (int block = 0; block < 20 && stateValue(box, "/dsp/mute") == 0.0; ++block)
        {
            host->PumpDeferred(); // "/preset/load" reads its file on the main thread
            host->RunBlocks(1);
        }
        host->PumpDeferred();
        EXPECT_TRUE(lines(ConsoleKind::error, before).empty());
        EXPECT_EQ(stateValue(box, "/dsp/samplerate"), 48000.0);
        EXPECT_EQ(stateValue(box, "/dsp/buffersize"), 512.0);
        EXPECT_EQ(stateValue(box, "/dsp/mute"), 1.0);
        host->StopDsp();
    }

    // "initwith" of an object made while the audio runs is a recalled state too.
    SetUp();
    create("@speakers 1");
    host->StartDsp(48000.0, 512);
    const uint64_t before = host->GetSequence();
    t_object* late = create("@speakers 2 @initwith \"/dsp/samplerate 44100, /dsp/mute 1\"");
    host->StartDsp(48000.0, 512); // the chain takes the new object in
    host->RunBlocks(1);
    EXPECT_TRUE(lines(ConsoleKind::error, before).empty());
    EXPECT_EQ(stateValue(late, "/dsp/samplerate"), 48000.0);
    EXPECT_EQ(stateValue(late, "/dsp/mute"), 1.0);
}

TEST_F(HostAudioSettings, RateRowsSentOnTheSchedulerThreadWhileTheAudioStartsNeverWin)
{
    // A preset at 44.1 kHz in a FullPacket from the scheduler thread while the main thread starts
    // the host's audio at 48 kHz: the object learns the host's rate at "dsp64", and the host
    // tells that its audio runs only after the chain is compiled, so the packet is handled at
    // once meanwhile. The main thread starts the audio as soon as the preset's first line has
    // posted, with hundreds of rate rows still to come. The host's rate wins every round.
    std::string rows = "/dsp/post\n";
    for (int i = 0; i < 300; ++i)
        rows += "/dsp/samplerate 44100\n/dsp/mute 0\n";
    const std::string preset = writeFile("at44k.txt", rows);
    char bytes[1024];
    osc::OutboundPacketStream packet(bytes, sizeof(bytes));
    packet << osc::BeginMessage("/preset/load") << preset.c_str() << osc::EndMessage;
    const std::vector<maxsim::Atom> atoms = {
        maxsim::Atom::Long(static_cast<t_atom_long>(packet.Size())),
        maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.Data())))};
    t_object* box = create("@speakers 1 @initwith \"/sweep/order 8\"");

    constexpr int rounds = 300;
    std::atomic<int> started{0};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int round = 1; round <= rounds; ++round)
        {
            while (started.load() < round)
                std::this_thread::yield();
            host->Send(box, "FullPacket", atoms, maxsim::ThreadRole::scheduler);
            sent = round;
        }
    });
    int wrong = 0;
    for (int round = 1; round <= rounds; ++round)
    {
        const uint64_t before = host->GetSequence();
        started = round;
        while (host->GetSequence() == before)
            std::this_thread::yield();
        host->StartDsp(48000.0, 64);
        while (sent.load() < round)
            std::this_thread::yield();
        wrong += stateValue(box, "/dsp/samplerate") != 48000.0 ? 1 : 0;
        host->StopDsp();
    }
    sender.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(lines(ConsoleKind::error, 0).empty());
}

TEST_F(HostAudioSettings, SpeakersAndMcTakeTheFirstNumberClippedAndFailWithoutOne)
{
    struct Row
    {
        std::string box;
        int outlets; ///< signal outlets and the dump outlet; 0: creation fails
        std::vector<std::string> errors;
    };
    const std::vector<Row> rows = {
        {"@speakers 3 4", 4, {}},
        {"@speakers abc 5", 6, {}},
        {"@speakers 0", 2, {}},
        {"@speakers -7 2", 2, {}},
        {"@speakers 2.9", 3, {}},
        {"@speakers 300", 251, {}},
        {"@speakers 260 2", 251, {}},
        {"@speakers abc", 0, {"the @speakers attribute needs a number ", "error parsing dictionary "}},
        {"@speakers", 0, {"the @speakers attribute needs a number ", "error parsing dictionary "}},
        {"@speakers 3 @mc 1", 2, {}},
        {"@speakers 3 @mc abc 1", 2, {}},
        {"@speakers 3 @mc 7", 2, {}},
        {"@speakers 3 @mc 0", 4, {}},
        {"@speakers 3 @mc abc", 0, {"the @mc attribute needs a number ", "error parsing dictionary "}},
        {"@speakers 3 @mc", 0, {"the @mc attribute needs a number ", "error parsing dictionary "}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.box);
        SetUp();
        t_object* box = host->CreateBox(std::string(className) + " " + row.box);
        EXPECT_EQ(lines(ConsoleKind::error, 0), row.errors);
        if (row.outlets == 0)
        {
            EXPECT_EQ(box, nullptr);
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(host->GetNumOutlets(box), row.outlets);
    }

    // After creation a value without a number is a change like any other; no value at all
    // changes nothing and says nothing.
    SetUp();
    t_object* box = create("@speakers 3 4");
    host->SendText(box, "speakers");
    host->SendText(box, "speakers abc");
    host->SendText(box, "speakers 3 9");
    host->PumpDeferred();
    EXPECT_EQ(lines(ConsoleKind::error, 0),
              (std::vector<std::string>{"the @speakers attribute cannot be dynamically changed "}));
}

TEST_F(HostAudioSettings, AttributesOpaqueToTheUserAreSetOnlyAtCreation)
{
    t_object* box = create("@speakers 2 @mc 1");
    ASSERT_EQ(host->GetNumSignalOutputChannels(box), 2);
    struct Row
    {
        std::string message;
        std::string error;
    };
    for (const Row& row : std::vector<Row>{{"mc 0", "mc: this attribute can only be set when the object is created"},
                                           {"initwith /start", "initwith: this attribute can only be set when the "
                                                               "object is created"}})
    {
        const uint64_t before = host->GetSequence();
        host->SendText(box, row.message);
        host->PumpDeferred();
        EXPECT_EQ(lines(ConsoleKind::error, before), std::vector<std::string>{row.error}) << row.message;
    }
    // Still one multichannel outlet of both loudspeakers.
    EXPECT_EQ(host->GetNumSignalOutputChannels(box), 2);
}

namespace
{
/** maxsim on the object with these arguments (module and box first); the output and the
    standard error (where a limit that ends the run says how far the object's run had got), the
    status. */
std::string runMaxsim(const std::vector<std::string>& arguments, int* status)
{
    std::vector<std::string> argv = {MAXSDK_MAXSIM, "--time-limit", "600", VORN_CALIBRATE_DELAY_MODULE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return kel_test::RunProgram(argv, status, {}, true);
}

/** runMaxsim for a run whose audio restarts while its last response is deconvolved. The audio
    runs on meanwhile, so that the restart comes first, unless a loaded machine held the audio
    back until the results came: that run is another case, and it is made again (three times at
    most). When the restart is to stop the run, results without a stop are that case too: the
    completion compares the host's changes under the run's lock on the deconvolution's thread,
    and its results reach the outlet later, after the restart's line when the two were close. */
std::string runMaxsimRestartingDuringTheDeconvolution(const std::vector<std::string>& arguments, int* status,
                                                      bool restartStops)
{
    std::string output;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        output = runMaxsim(arguments, status);
        const size_t results = output.find("/measured/delays");
        if (results == std::string::npos)
            break;
        const bool beforeRestart = results < output.find(" s: --dsp ");
        const bool endedFirst = restartStops && output.find("the calibration is stopped") == std::string::npos;
        if (!beforeRestart && !endedFirst)
            break;
    }
    return output;
}

/** The line that maxsim writes when a limit ended the run, for a run of one loudspeaker stopped
    where it was. */
const std::string stoppedRunState = "maxsim: state of vorn5.vavozuzov.ovize~: run at loudspeaker 1 of 1 (start "
                                    "pending no, stopped yes)";

/** The numbers of the output line that starts with the prefix (the last such line). */
std::vector<double> numbersAfter(const std::string& output, const std::string& prefix)
{
    std::vector<double> numbers;
    for (const std::string& line : kel_test::SplitLines(output))
        if (line.compare(0, prefix.size(), prefix) == 0)
        {
            numbers.clear();
            std::istringstream words(line.substr(prefix.size()));
            for (double value = 0.0; words >> value;)
                numbers.push_back(value);
        }
    return numbers;
}

const std::string box3 = std::string(className) + " @speakers 3 @initwith \"/sweep/order 12\"";
const std::string stoppedByBlockSize =
    "error: vorn5.vavozuzov.ovize~: error occurred: the block size changed during the calibration: the "
    "calibration is stopped \n";
const std::string stoppedByRate =
    "error: vorn5.vavozuzov.ovize~: error occurred: the samplerate changed during the calibration: the "
    "calibration is stopped \n";
const std::string stoppedByAudio =
    "error: vorn5.vavozuzov.ovize~: error occurred: the audio stopped during the calibration: the "
    "calibration is stopped \n";
} // namespace

TEST(HostAudioSettingsCommandLine, APresetSavedAtAnotherRateKeepsTheHostsRate)
{
    const std::string preset = kel_test::TemporaryFolder() + "/at44k.txt";
    std::ofstream(preset) << "/sweep/order 12\n/dsp/samplerate 44100\n/dsp/buffersize 64\n";
    int status = -1;
    const std::string output = runMaxsim({std::string(className) + " @speakers 2", "--sr", "48000", "--vs", "512",
                                       "--delays", "480,960", "--quiet", "/preset/load " + preset, "--at", "0.5",
                                       "/start"},
                                      &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    const std::vector<double> compensation = numbersAfter(output, "  /calibration/delays ");
    ASSERT_EQ(compensation.size(), 2u) << output;
    EXPECT_NEAR(compensation[0], 10.0, 1.35 / 48.0);
    EXPECT_EQ(compensation[1], 0.0);
}

TEST(HostAudioSettingsCommandLine, ARunStopsWhenTheAudioStopsDuringARecordingOrRestartsAtAnotherRateOrVectorSize)
{
    // box3 records each loudspeaker for L + P + B = 8256 samples (0.187 s at 44.1 kHz) from the
    // block its sweep starts in; box1 its one loudspeaker for 131136 samples (2.974 s, order 16),
    // which is then deconvolved (for far longer than the audio takes to reach 3 s), with nothing
    // left to record. The delays of the room are in samples.
    struct Row
    {
        std::vector<std::string> arguments; ///< after the module
        std::vector<double> delays;         ///< the room's, in samples at 44.1 kHz
        std::string error;                  ///< the stop's; empty: the run ends with its results
        std::string line = "";              ///< another line the output holds
        /** When the results of a stopped run are asked for: once its measurement has wound down
            (audio runs much faster than real time meanwhile). Null: its deconvolution may outlast
            any audio time, and the run ends at 10 s of audio without results, saying so. */
        const char* askAt = "30";
        bool restartsDuringTheDeconvolution = false;
    };
    const std::string box1 = std::string(className) + " @speakers 1";
    const std::vector<Row> rows = {
        // The audio stops while loudspeaker 1's sweep plays, and comes back at the same or another
        // rate or vector size: the sound in flight is lost, the run stops at the audio's stop.
        {{box3, "--delays", "100,200,40", "/start", "--at", "0.05", "--dsp", "44100", "64"}, {100, 200, 40},
         stoppedByAudio},
        {{box3, "--delays", "100,200,40", "/start", "--at", "0.05", "--dsp", "44100", "128"}, {100, 200, 40},
         stoppedByAudio},
        {{box3, "--delays", "100,200,40", "/start", "--at", "0.05", "--dsp", "48000", "64"}, {100, 200, 40},
         stoppedByAudio},
        {{box3, "--delays", "100,200,40", "/start", "--at", "0.05", "--dsp", "48000", "128"}, {100, 200, 40},
         stoppedByAudio},
        // In the pause after the sweep, the recording not yet whole; and late in a longer sweep.
        {{box3, "--delays", "100,200,40", "/start", "--at", "0.15", "--dsp", "44100", "64"}, {100, 200, 40},
         stoppedByAudio},
        {{"--vs", "32", "--delays", "891,346", std::string(className) + " @speakers 2 @initwith \"/sweep/order 13\"",
          "/start", "--at", "0.15", "--dsp", "44100", "32"},
         {891, 346},
         stoppedByAudio},
        {{"--sr", "96000", "--vs", "128", "--delays", "2000",
          std::string(className) + " @speakers 1 @initwith \"/sweep/order 15\"", "/start", "--at", "0.3", "--dsp",
          "96000", "128"},
         {2000},
         stoppedByAudio},
        // The last recording is whole: at the same rate and vector size the run goes on, at
        // another one it stops.
        {{box1, "--delays", "100", "/start", "--at", "3", "--dsp", "44100", "64"}, {100}, "", "", "30", true},
        {{box1, "--delays", "100", "/start", "--at", "3", "--dsp", "44100", "128"}, {100}, stoppedByBlockSize, "", nullptr,
         true},
        {{box1, "--delays", "100", "/start", "--at", "3", "--dsp", "48000", "64"}, {100}, stoppedByRate, "", nullptr, true},
        // A message cannot change them.
        {{box3, "--delays", "100,200,40", "/start", "--at", "0.05", "/dsp/buffersize 128"},
         {100, 200, 40},
         "",
         "error: vorn5.vavozuzov.ovize~: error occurred: the block size follows the host while its audio runs (64 "
         "samples) \n"},
    };
    for (const Row& row : rows)
    {
        std::vector<std::string> arguments = {"--quiet"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        // A stopped run has no results to send: they are asked for.
        const bool asks = !row.error.empty() && row.askAt != nullptr;
        if (asks)
            arguments.insert(arguments.end(), {"--at", row.askAt, "/dump/results"});
        else if (!row.error.empty())
            arguments.insert(arguments.end(), {"--audio-limit", "10"});
        int status = -1;
        const std::string output = row.restartsDuringTheDeconvolution
                                       ? runMaxsimRestartingDuringTheDeconvolution(arguments, &status,
                                                                                   !row.error.empty())
                                       : runMaxsim(arguments, &status);
        std::string command;
        for (const std::string& argument : row.arguments)
            command += argument + " ";
        SCOPED_TRACE(command + "\n" + output);
        EXPECT_EQ(status, row.error.empty() || asks ? 0 : 1);
        const std::vector<double> measured = numbersAfter(output, "  /measured/delays ");
        ASSERT_EQ(measured.size(), asks || row.error.empty() ? row.delays.size() : 0u);
        if (!row.error.empty() && !asks)
        {
            EXPECT_NE(output.find(stoppedRunState), std::string::npos);
        }
        if (!row.error.empty())
        {
            // One stop, said once.
            const size_t at = output.find(row.error);
            EXPECT_NE(at, std::string::npos);
            EXPECT_EQ(output.find("the calibration is stopped"), at + row.error.find("the calibration is stopped"));
            EXPECT_EQ(output.find("the calibration is stopped", at + row.error.size()), std::string::npos);
            EXPECT_EQ(measured, std::vector<double>(measured.size(), 0.0));
            continue;
        }
        EXPECT_EQ(output.find("stopped"), std::string::npos);
        EXPECT_NE(output.find(row.line), std::string::npos);
        const std::vector<double> compensation = numbersAfter(output, "  /calibration/delays ");
        ASSERT_EQ(compensation.size(), row.delays.size());
        const double latest = *std::max_element(row.delays.begin(), row.delays.end());
        for (size_t i = 0; i < row.delays.size(); ++i)
            EXPECT_NEAR(compensation[i], (latest - row.delays[i]) / 44.1, 1.35 / 44.1) << i;
    }
}

TEST(HostAudioSettingsCommandLine, EveryInterruptedRunEndsAndOnlyAChangeAfterItsFirstBlockStopsOne)
{
    const std::string interrupted = "the samplerate changed during a measurement: the measurement is interrupted";
    struct Row
    {
        std::vector<std::string> arguments; ///< after the room and the box
        int status;
        /** The compensation delays are these samples at this rate; none: no results. */
        std::vector<double> compensation;
        double rate;
        /** How often each error shows. */
        size_t stops;
        size_t interruptions;
        size_t audioStops = 0;
    };
    const std::vector<Row> rows = {
        // "/start" with the audio off, then the audio at another rate or vector size: the run
        // takes them at its first block.
        {{box3, "--dsp-off", "/start", "--at", "0", "--dsp", "96000", "64"}, 0, {100, 0, 160}, 96000.0, 0, 0},
        {{box3, "--dsp-off", "/start", "--at", "0", "--dsp", "44100", "128"}, 0, {100, 0, 160}, 44100.0, 0, 0},
        // Another rate and straight back, no block between, once the recording is whole (the
        // measurement deconvolving): the run stops and says so (and ends). (The one row of a
        // loudspeaker: its restart comes during the deconvolution.)
        {{std::string(className) + " @speakers 1", "--audio-limit", "10", "/start", "--at", "3", "--dsp", "48000",
          "64", "--at", "3", "--dsp", "44100", "64"},
         1, {}, 0.0, 1, 1},
        // The same inside the recording: the audio's stop says it (and the measurement, whose
        // interruption waits, says nothing more).
        {{box3, "/start", "--at", "0.05", "--dsp", "48000", "64", "--at", "0.05", "--dsp", "44100", "64", "--at",
          "30", "/dump/results"},
         0, {}, 0.0, 0, 0, 1},
        // "/stop" in the block of a restart at another rate, or before it: no interruption to tell.
        // (The first recording takes the blocks up to 0.209 s.)
        {{box3, "--vs", "1024", "--audio-limit", "2", "/start", "--at", "0.1", "/stop", "--at", "0.11", "--dsp",
          "48000", "64"},
         1, {}, 0.0, 0, 0},
        {{box3, "--vs", "1024", "--audio-limit", "2", "/start", "--at", "0.1", "/stop", "--at", "0.1", "--dsp",
          "48000", "64"},
         1, {}, 0.0, 0, 0},
    };
    for (const Row& row : rows)
    {
        std::vector<std::string> arguments = {"--delays", "100,200,40", "--quiet"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        int status = -1;
        const bool inTheDeconvolution = row.arguments[0].find("@speakers 1") != std::string::npos;
        const std::string output = inTheDeconvolution
                                       ? runMaxsimRestartingDuringTheDeconvolution(arguments, &status, row.stops > 0)
                                       : runMaxsim(arguments, &status);
        std::string command;
        for (const std::string& argument : row.arguments)
            command += argument + " ";
        SCOPED_TRACE(command + "\n" + output);
        EXPECT_EQ(status, row.status);
        // The audio limit ends a stopped run, and says where it stopped.
        if (row.status == 1)
        {
            EXPECT_NE(output.find("maxsim: state of vorn5.vavozuzov.ovize~: run at loudspeaker 1 of "), std::string::npos);
            EXPECT_NE(output.find(", stopped yes); measurement measuring no"), std::string::npos);
        }
        const auto count = [&](const std::string& text) {
            size_t n = 0;
            for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("changed during the calibration"), row.stops);
        EXPECT_EQ(count(stoppedByRate), row.stops);
        EXPECT_EQ(count(interrupted), row.interruptions);
        EXPECT_EQ(count(stoppedByAudio), row.audioStops);
        const std::vector<double> compensation = numbersAfter(output, "  /calibration/delays ");
        if (row.compensation.empty())
        {
            EXPECT_EQ(std::count(compensation.begin(), compensation.end(), 0.0),
                      static_cast<std::ptrdiff_t>(compensation.size()));
            continue;
        }
        ASSERT_EQ(compensation.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(compensation[i] * row.rate / 1000.0, row.compensation[i], 1.35) << i;
    }
}

TEST(HostAudioSettingsCommandLine, OnlyTheDumpLatencyMessageIsAnsweredByALatencyReport)
{
    const std::string preset = kel_test::TemporaryFolder() + "/x.txt";
    int status = -1;
    std::string output = runMaxsim({box3, "--delays", "100,200,40", "--quiet", "/preset/export " + preset,
                                 "/preset/load " + preset, "/start"},
                                &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(numbersAfter(output, "  /calibration/delays ").size(), 3u) << output;

    output = runMaxsim({box3, "--quiet", "--dsp-off", "/dsp/mute 1", "/dump/dsp/latency"}, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(kel_test::SplitLines(output).back(), "outlet 3: /dsp/latency 0") << output;
}

namespace
{
/** Silence that notes, at each block, how many times the audio thread has allocated so far. */
class AllocationProbe : public maxsim::SignalSource
{
public:
    AllocationProbe() { counts.reserve(1024); }
    int GetNumChannels() const override { return 1; }
    void Render(double* const* channels, long frames) override
    {
        if (counts.size() < counts.capacity())
            counts.push_back(kel_test::AllocationsOfThisThread());
        std::fill(channels[0], channels[0] + frames, 0.0);
    }
    /** What the audio thread allocated during the given block (read while no block runs). */
    long During(uint64_t block) const { return counts.at(block + 1) - counts.at(block); }

private:
    std::vector<long> counts;
};
} // namespace

TEST_F(HostAudioSettings, TheAudioThreadHandsLatencyReportsOverWithoutAllocating)
{
    t_object* box = create("@speakers 2");
    auto probe = std::make_shared<AllocationProbe>();
    host->ConnectSource(box, 0, probe);
    host->StartDsp(44100.0, 64);
    host->RunBlocks(8);
    host->PumpDeferred();

    // A message that reports no latency, then one that does: the report costs the audio thread
    // no allocation.
    auto blockHandling = [&](const std::string& message) {
        const uint64_t block = host->GetBlocksRun();
        host->SendText(box, message);
        host->RunBlocks(2);
        return probe->During(block);
    };
    const long withoutReport = blockHandling("/dsp/automute 0");
    const uint64_t before = host->GetSequence();
    const long withReport = blockHandling("/dsp/mute 1");
    EXPECT_EQ(withReport, withoutReport);
    EXPECT_TRUE(host->GetOutletMessages(box, before).empty());

    // Each change is reported once, in order, from the main thread.
    host->SendText(box, "/dsp/bypass 1");
    host->SendText(box, "/dsp/mute 0");
    host->RunBlocks(1);
    host->PumpDeferred();
    const std::vector<maxsim::OutletMessage> reports = host->GetOutletMessages(box, before);
    ASSERT_EQ(reports.size(), 3u);
    for (const maxsim::OutletMessage& report : reports)
    {
        EXPECT_EQ(report.ToText(), "/dsp/latency 0");
        EXPECT_EQ(report.thread, maxsim::ThreadRole::main);
    }
}

TEST_F(HostAudioSettings, MoreLatencyReportsInOneBlockThanTheHandOverHoldsEndWithTheLastOne)
{
    // Seventy changes handled in one block: the hand-over holds 64 of them, the last one
    // follows them when the main thread takes them.
    t_object* box = objectWithAudioRunning();
    host->RunBlocks(2);
    host->PumpDeferred();
    const uint64_t before = host->GetSequence();
    for (int i = 0; i < 70; ++i)
        host->SendText(box, i % 2 == 0 ? "/dsp/mute 1" : "/dsp/mute 0");
    host->RunBlocks(1);
    EXPECT_TRUE(host->GetOutletMessages(box, before).empty());
    host->PumpDeferred();
    const std::vector<maxsim::OutletMessage> reports = host->GetOutletMessages(box, before);
    EXPECT_EQ(reports.size(), 65u);
    for (const maxsim::OutletMessage& report : reports)
        EXPECT_EQ(report.ToText(), "/dsp/latency 0");
    EXPECT_EQ(stateValue(box, "/dsp/mute"), 0.0);
    host->StopDsp();
}
