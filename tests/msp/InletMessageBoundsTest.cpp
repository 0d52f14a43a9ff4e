// vorn5.vavozuzov.ovize~ bounds each message at its inlet as a whole: the replays of all the loads
// of one FullPacket, typed message, "initwith" text or pattr state; the lines the message posts
// itself; and a "/preset/load" handled on the audio thread is announced once it has run. In the
// stand-in host and through maxsim.

#include "MaxSimHost.h"
#include "ObjectState.h"
#include "CpuTime.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using kel_test::Repeated;
using maxsim::ConsoleKind;

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

const std::string linesBound =
    "Reason: presets and snapshots replayed for one message posted more than 1000 console lines ";

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string writeFile(const std::string& name, const std::string& text)
{
    const std::string path = kel_test::TemporaryFolder() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

/** A loads B ten times, B loads C ten times, C holds 100 unsupported messages. */
std::string errorTree()
{
    const std::string c = writeFile("c.txt", Repeated("/foo 1\n", 100));
    const std::string b = writeFile("b.txt", Repeated("/preset/load \"" + c + "\"\n", 10));
    return writeFile("a.txt", Repeated("/preset/load \"" + b + "\"\n", 10));
}

/** One message of a packet: an address and one text or one integer argument, or none. */
struct Message
{
    std::string address;
    std::string text = "";
    int number = -1;
};

/** The bytes of an OSC bundle of the messages. */
std::vector<char> packetOf(const std::vector<Message>& messages)
{
    size_t size = 64;
    for (const Message& message : messages)
        size += message.address.size() + message.text.size() + 24;
    std::vector<char> bytes(size);
    osc::OutboundPacketStream packet(bytes.data(), bytes.size());
    packet << osc::BeginBundleImmediate;
    for (const Message& message : messages)
    {
        packet << osc::BeginMessage(message.address.c_str());
        if (!message.text.empty())
            packet << message.text.c_str();
        if (message.number >= 0)
            packet << static_cast<osc::int32>(message.number);
        packet << osc::EndMessage;
    }
    packet << osc::EndBundle;
    bytes.resize(packet.Size());
    return bytes;
}

/** The packet of count times the same message. */
std::vector<char> packetOf(const Message& message, int count)
{
    return packetOf(std::vector<Message>(static_cast<size_t>(count), message));
}

/** One way a message reaches the object: the arguments its box is made with ("initwith") and
    what is sent to it once made. */
struct Path
{
    std::string name;
    std::function<void(t_object*)> send;
    std::string box = "";
};

class InletMessageBounds : public ::testing::Test
{
protected:
    /** A fresh host with the object module; the audio runs when asked. */
    void restart(bool audio)
    {
        host.reset();
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        this->audio = audio;
        if (audio)
        {
            // An object already in the chain: the audio runs when the one under test is made.
            host->CreateBox(std::string(className) + " @speakers 1");
            host->StartDsp(44100.0, 64);
        }
    }

    t_object* create(const std::string& arguments = "")
    {
        t_object* box = host->CreateBox(std::string(className) + " @speakers 2 " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        if (audio)
            host->StartDsp(44100.0, 64); // the chain takes the new object in
        return box;
    }

    void sendPacket(t_object* box, const std::vector<char>& packet)
    {
        host->Send(box, "FullPacket",
                   {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                    maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
    }

    /** What the messages sent left to do: the main thread's deferred work, then (audio running)
        the blocks that handle the queue. */
    void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            host->PumpDeferred();
            if (audio)
                host->RunBlocks(2);
        }
        host->PumpDeferred();
    }

    std::vector<maxsim::ConsoleLine> linesAfter(uint64_t before) const { return host->GetConsole(before); }

    /** In a fresh host, the audio running or not, the object made with the path's arguments (a
        file it needs imported first, by a message of its own, unless its box holds it) and sent
        the path's message, what it left to do done: the console lines of that message. */
    std::vector<maxsim::ConsoleLine> linesOf(const Path& path, bool withAudio, const std::string& setUp = "",
                                             t_object** made = nullptr)
    {
        restart(withAudio);
        uint64_t before = host->GetSequence();
        t_object* box = create(path.box);
        if (made != nullptr)
            *made = box;
        if (path.box.empty() && !setUp.empty())
        {
            host->SendText(box, "/preset/import " + setUp);
            settle();
            before = host->GetSequence();
        }
        path.send(box);
        settle();
        return linesAfter(before);
    }

    /** A pattr state that loads the file three times, by the three load messages. */
    void recallLoadsOf(t_object* box, const std::string& file)
    {
        maxsim::Dictionary state;
        for (const char* key : {"/preset/import", "/preset/recall", "/preset/load"})
            state.push_back({key, false, {maxsim::Atom::Symbol(file)}});
        host->SetValueOf(box, state);
    }

    double stateValue(t_object* box, const std::string& key) const { return msp_test::StateValue(*host, box, key); }

    std::unique_ptr<maxsim::Host> host;
    bool audio = false;
};
} // namespace

TEST_F(InletMessageBounds, EveryPathOfAMessageToTheObjectBoundsAllItsLoadsTogether)
{
    // Each path asks for 1,000,000 lines and more through many loads of the error tree; each
    // posts at most 1,000 and the one error that stops it, as one typed load does.
    const std::string a = errorTree();
    const std::vector<char> packet = packetOf({"/preset/load", a}, 100);
    std::string initwith;
    for (int i = 0; i < 20; ++i)
        initwith += (i > 0 ? ", /preset/import " : "/preset/import ") + a;
    const std::vector<Path> paths = {
        {"FullPacket", [&](t_object* box) { sendPacket(box, packet); }},
        {"typed /preset/load", [&](t_object* box) { host->SendText(box, "/preset/load " + a); }},
        {"typed /preset/import", [&](t_object* box) { host->SendText(box, "/preset/import " + a); }},
        {"initwith", [](t_object*) {}, "@initwith \"" + initwith + "\""},
        {"setvalueof", [&](t_object* box) { recallLoadsOf(box, a); }},
    };
    for (const bool withAudio : {false, true})
        for (const Path& path : paths)
        {
            SCOPED_TRACE(path.name + (withAudio ? " while the audio runs" : ""));
            std::vector<maxsim::ConsoleLine> lines;
            for (const maxsim::ConsoleLine& line : linesOf(path, withAudio))
                if (line.kind == ConsoleKind::error || line.text.rfind("file loaded", 0) == 0)
                    lines.push_back(line);
            ASSERT_EQ(lines.size(), 1001u);
            EXPECT_EQ(lines[0].text, "error occurred when processing \"/foo 1\". Reason: unsupported message ? ");
            EXPECT_TRUE(endsWith(lines[1000].text, linesBound)) << lines[1000].text;
            // (A restart of the audio takes in an object made while it runs: what its "initwith"
            // queued is handled then.)
            if (withAudio && path.box.empty())
            {
                EXPECT_EQ(lines[1000].thread, maxsim::ThreadRole::audio);
            }
        }
}

TEST_F(InletMessageBounds, TheReplaysWithinAllTheLoadsOfAMessageAreCountedTogether)
{
    // Snapshot 1 recalls snapshot 2 50 times, which recalls snapshot 3 100 times: one load of R
    // (which recalls snapshot 1) replays 5,051 presets and snapshots within it. Three loads of R
    // for one message: the second stops at the 10,001st with the one error.
    std::string snapshots = "/snapshot/number 3\n/snapshot/1/message/number 50\n/snapshot/2/message/number 100\n"
                            "/snapshot/3/message/number 1\n/snapshot/3/message/1/dsp/automute/attack 2\n";
    for (int j = 1; j <= 100; ++j)
    {
        if (j <= 50)
            snapshots += "/snapshot/1/message/" + std::to_string(j) + "/snapshot/2/recall\n";
        snapshots += "/snapshot/2/message/" + std::to_string(j) + "/snapshot/3/recall\n";
    }
    const std::string setUp = writeFile("snapshots.txt", snapshots);
    const std::string r = writeFile("r.txt", "/snapshot/1/recall\n");
    const std::string threeLoads = writeFile("r3.txt", Repeated("/preset/load \"" + r + "\"\n", 3));
    const std::vector<char> packet = packetOf({"/preset/load", r}, 3);
    const std::vector<Path> paths = {
        {"FullPacket", [&](t_object* box) { sendPacket(box, packet); }},
        {"typed /preset/import", [&](t_object* box) { host->SendText(box, "/preset/import " + threeLoads); }},
        {"initwith", [](t_object*) {},
         "@initwith \"/preset/import " + setUp + ", /preset/import " + r + ", /preset/import " + r + ", /preset/import "
             + r + "\""},
        {"setvalueof", [&](t_object* box) { recallLoadsOf(box, r); }},
    };
    for (const bool withAudio : {false, true})
        for (const Path& path : paths)
        {
            SCOPED_TRACE(path.name + (withAudio ? " while the audio runs" : ""));
            const std::vector<maxsim::ConsoleLine> lines = linesOf(path, withAudio, setUp);
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(endsWith(lines.back().text, "Reason: presets and snapshots replayed more than 10000 times for "
                                                    "one message "))
                << lines.back().text;
            size_t errors = 0;
            for (const maxsim::ConsoleLine& line : lines)
                errors += line.kind == ConsoleKind::error ? 1 : 0;
            EXPECT_EQ(errors, 1u);
        }
}

TEST_F(InletMessageBounds, APresetOfManyLinesLoadsWholeFromAPacketAnInitwithOrAPattrState)
{
    // 110,000 messages, more than the nested replays of one message may handle: the presets a
    // message loads are not nested, whichever path brings the load.
    const std::string big = writeFile("big.txt", Repeated("/dsp/automute/attack 2\n", 109999)
                                                     + "/dsp/automute/attack 3.5\n");
    const std::vector<char> packet = packetOf({"/preset/load", big}, 1);
    const std::vector<Path> paths = {
        {"FullPacket", [&](t_object* box) { sendPacket(box, packet); }},
        {"initwith", [](t_object*) {}, "@initwith \"/dsp/mute 1, /preset/import " + big + "\""},
        {"setvalueof", [&](t_object* box) {
             host->SetValueOf(box, {{"/preset/recall", false, {maxsim::Atom::Symbol(big)}}});
         }},
    };
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        t_object* box = nullptr;
        const std::vector<maxsim::ConsoleLine> lines = linesOf(path, false, "", &box);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text.rfind("file loaded: \"" + big + "\" (in ", 0), 0u) << lines[0].text;
        EXPECT_EQ(stateValue(box, "/dsp/automute/attack"), 3.5);
    }
}

TEST_F(InletMessageBounds, ItsOwnLinesBeyondAThousandAreLeftOutAndItsMessagesStillHandled)
{
    std::vector<Message> messages(8000, {"/foo"});
    messages.push_back({"/dsp/mute", "", 1});
    const std::vector<char> packet = packetOf(messages);
    std::string initwith = "/foo";
    for (int i = 1; i < 1100; ++i)
        initwith += ", /foo";
    initwith += ", /dsp/mute 1";
    const std::string unsupported = "error occurred when processing \"/foo\". Reason: unsupported message ? ";
    const std::string leftOut = " more console lines for one message were left out (at most 1000 are posted) ";
    const std::vector<std::pair<Path, std::string>> rows = {
        {{"FullPacket", [&](t_object* box) { sendPacket(box, packet); }}, "error occurred: 7000" + leftOut},
        {{"initwith", [](t_object*) {}, "@initwith \"" + initwith + "\""}, "error occurred: 100" + leftOut},
    };
    for (const bool withAudio : {false, true})
        for (const auto& [path, summary] : rows)
        {
            SCOPED_TRACE(path.name + (withAudio ? " while the audio runs" : ""));
            t_object* box = nullptr;
            std::vector<std::string> errors;
            for (const maxsim::ConsoleLine& line : linesOf(path, withAudio, "", &box))
                if (line.kind == ConsoleKind::error)
                    errors.push_back(line.text);
            ASSERT_EQ(errors.size(), 1001u);
            EXPECT_EQ(errors[999], unsupported);
            EXPECT_EQ(errors[1000], summary);
            EXPECT_EQ(stateValue(box, "/dsp/mute"), 1.0);
        }
}

TEST_F(InletMessageBounds, ALoadIsAnnouncedOnceItHasRunWithTheTextsOfALoadHandledAtOnce)
{
    const std::string bad = writeFile("bad1.txt", "/foo 1\n/sweep/order 12\n");
    const std::string good = writeFile("good.txt", "/sweep/order 12\n");
    const std::string flood = writeFile("flood.txt", Repeated("/foo 1\n", 1001));
    const std::string thousand = writeFile("thousand.txt", Repeated("/foo 1\n", 1000));
    const std::string fooError = "error occurred when processing \"/foo 1\". Reason: unsupported message ? ";
    const auto notWholeError = [](const std::string& path) {
        return "error occurred when processing \"/preset/load \"" + path + "\"\". Reason: not every message of \""
               + path + "\" was handled ";
    };
    struct Row
    {
        std::string file;
        /** The first and the last lines and their count; "file loaded" without its duration. */
        std::string first;
        std::string last;
        size_t count;
    };
    const std::vector<Row> rows = {
        {good, "file loaded: \"" + good + "\"", "file loaded: \"" + good + "\"", 1},
        {bad, fooError, notWholeError(bad), 2},
        // Its 1,001st error left out: the load stops with the error that says so.
        {flood, fooError, "error occurred when processing \"/foo 1\". " + linesBound, 1001},
        {thousand, fooError, notWholeError(thousand), 1001},
    };
    const auto withoutDuration = [](std::string text) {
        return text.rfind("file loaded: ", 0) == 0 ? text.substr(0, text.rfind(" (in ")) : text;
    };
    for (const Row& row : rows)
        for (const bool withAudio : {false, true})
        {
            SCOPED_TRACE(row.file + (withAudio ? " while the audio runs" : ""));
            restart(withAudio);
            t_object* box = create();
            const uint64_t before = host->GetSequence();
            host->SendText(box, "/preset/load " + row.file);
            host->PumpDeferred();
            if (withAudio)
            {
                // Read and queued: nothing is said before its messages have run.
                EXPECT_TRUE(linesAfter(before).empty());
                host->RunBlocks(1);
            }
            const std::vector<maxsim::ConsoleLine> lines = linesAfter(before);
            ASSERT_EQ(lines.size(), row.count);
            EXPECT_EQ(withoutDuration(lines.front().text), row.first);
            EXPECT_EQ(withoutDuration(lines.back().text), row.last);
            for (const maxsim::ConsoleLine& line : lines)
                EXPECT_EQ(line.thread, withAudio ? maxsim::ThreadRole::audio : maxsim::ThreadRole::main) << line.text;
            EXPECT_EQ(stateValue(box, "/sweep/order"), row.file == good || row.file == bad ? 12.0 : 16.0);
        }
}

TEST_F(InletMessageBounds, APacketCostsWhatItDoesNotWhatItAsksFor)
{
    // CPU time of this thread a packet takes (the audio off: handled at once), the least of three
    // spans of at least 0.1 s (the same packet sent again). A packet of 100 loads of the error
    // tree costs what one load does; its own lines grow linearly.
    const std::string a = errorTree();
    restart(false);
    t_object* box = create();
    const auto cost = [&](const std::vector<char>& packet) {
        return kel_test::LeastCpuSeconds([&] { sendPacket(box, packet); });
    };
    const double one = cost(packetOf({"/preset/load", a}, 1));
    EXPECT_LT(cost(packetOf({"/preset/load", a}, 100)), 8.0 * one);
    const double small = cost(packetOf({"/foo"}, 8000));
    EXPECT_LT(cost(packetOf({"/foo"}, 32000)), 8.0 * small);
}

namespace
{
/** maxsim on the object with two loudspeakers, one second of audio at most. */
std::string runMaxsim(const std::vector<std::string>& messages, bool dspOff)
{
    std::vector<std::string> argv = {MAXSDK_MAXSIM, "--quiet", "--audio-limit", "1"};
    if (dspOff)
        argv.push_back("--dsp-off");
    argv.insert(argv.end(), {VORN_CALIBRATE_DELAY_MODULE, std::string(className) + " @speakers 2"});
    argv.insert(argv.end(), messages.begin(), messages.end());
    return kel_test::RunProgram(argv);
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(InletMessageBoundsCommandLine, AFailedLoadIsNeverAnnouncedAsLoadedAndAPacketOfLoadsPostsOneBound)
{
    const std::string bad = writeFile("bad1.txt", "/foo 1\n/sweep/order 12\n");
    const std::string packetFile = kel_test::TemporaryFolder() + "/loads.osc";
    {
        const std::vector<char> packet = packetOf({"/preset/load", errorTree()}, 100);
        std::ofstream(packetFile, std::ios::binary).write(packet.data(), static_cast<std::streamsize>(packet.size()));
    }
    for (const bool dspOff : {false, true})
    {
        SCOPED_TRACE(dspOff ? "--dsp-off" : "audio on");
        std::string output = runMaxsim({"/preset/load " + bad}, dspOff);
        EXPECT_EQ(countOf(output, "file loaded"), 0u) << output;
        EXPECT_EQ(countOf(output, "error: vorn5.vavozuzov.ovize~: error occurred when processing \"/foo 1\". Reason: "
                                  "unsupported message ? \n"),
                  1u)
            << output;
        EXPECT_EQ(countOf(output, "error: vorn5.vavozuzov.ovize~: error occurred when processing \"/preset/load \"" + bad
                                      + "\"\". Reason: not every message of \"" + bad + "\" was handled \n"),
                  1u)
            << output;

        output = runMaxsim({"--packet", packetFile}, dspOff);
        EXPECT_EQ(countOf(output, "\nerror: "), 1001u);
        EXPECT_EQ(countOf(output, linesBound), 1u);
        EXPECT_EQ(countOf(output, "file loaded"), 0u);
    }
}
