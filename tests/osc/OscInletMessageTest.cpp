// The bounds of one message at the inlet: the replays of all the loads of one packet (or one
// queued element, or the elements queued for one inlet message) counted together, the lines the
// message posts itself left out past 1,000 with one line saying how many, and the outcome of a
// queued preset load announced once it has run.

#include "OscInterfaceTestSupport.h"
#include "OscRecallFanOut.h"

#include "CpuTime.h"
#include "TestSupport.h"
#include "osc/KelOscReplayGuard.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using kel::File;
using kel::OscBundle;
using kel::OscInterface;
using kel::OscMessage;
using kel::OscReplayGuard;
using kel::String;
using kel_test::Repeated;
using osc_test::ConsoleJournal;
using osc_test::LoadLine;
using osc_test::MessageOf;
using osc_test::Mixer;
using osc_test::WriteBytes;

namespace
{
std::string pathOf(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/inlet/" + name;
}

/** A packet of count times the same message, and a last one when given. */
OscBundle packetOf(const OscMessage& message, int count, const OscMessage* last = nullptr)
{
    OscBundle packet;
    for (int i = 0; i < count; ++i)
        packet.Add(message);
    if (last != nullptr)
        packet.Add(*last);
    return packet;
}

/** The console lines of the packet, handled as one message at the inlet. */
std::vector<std::string> linesOf(OscInterface& interface, const OscBundle& packet)
{
    ConsoleJournal console(interface);
    interface.ProcessMessageOrBundle(packet, 0);
    return console.lines;
}

/** A loads B ten times, B loads C ten times, C holds 100 unsupported messages: one load of A posts
    10,000 errors and more when nothing bounds it. */
std::string errorTree()
{
    const std::string a = pathOf("a.txt"), b = pathOf("b.txt"), c = pathOf("c.txt");
    WriteBytes(c, Repeated("/foo 1\n", 100));
    WriteBytes(b, Repeated(LoadLine(c), 10));
    WriteBytes(a, Repeated(LoadLine(b), 10));
    return a;
}

const std::string linesBound = "Reason: presets and snapshots replayed for one message posted more than 1000 console lines";

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string leftOut(long count)
{
    return "2:" + std::to_string(count)
           + (count == 1 ? " more console line for one message was left out"
                         : " more console lines for one message were left out")
           + " (at most 1000 are posted)";
}
} // namespace

TEST(OscInletMessage, TheLoadsOfOnePacketShareTheBoundsOfTheirReplays)
{
    const osc_test::QuietLog quiet;
    const OscMessage setGain = MessageOf("/gain", 0.5f);

    // Lines: the first load of A posts 1,000 lines and the error; the packet stops there, the
    // 99 other loads and the last message are not handled.
    {
        const std::string a = errorTree();
        const std::string b = pathOf("b.txt");
        Mixer mixer;
        const std::vector<std::string> lines = linesOf(mixer, packetOf(MessageOf("/preset/load", a), 100, &setGain));
        ASSERT_EQ(lines.size(), 1001u);
        EXPECT_EQ(lines[0], "2:when processing \"/foo 1\". Reason: unsupported message ?");
        EXPECT_EQ(lines[1000], "2:when processing \"/preset/load \"" + b + "\"\". " + linesBound);
        EXPECT_EQ(mixer.gain, 0.0f);
    }

    // Nested messages: T loads U ten times, U loads V ten times, V sets the gain 990 times:
    // 99,100 nested messages for one load of T. The second load stops at the 100,001st of the
    // packet, inside V's 900th message: the first load whole, 899 gains of the second.
    {
        const std::string t = pathOf("t.txt"), u = pathOf("u.txt"), v = pathOf("v.txt");
        WriteBytes(v, Repeated("/gain 1\n", 990));
        WriteBytes(u, Repeated(LoadLine(v), 10));
        WriteBytes(t, Repeated(LoadLine(u), 10));
        Mixer mixer;
        const std::vector<std::string> lines = linesOf(mixer, packetOf(MessageOf("/preset/load", t), 100));
        EXPECT_EQ(mixer.journal.size(), 99000u + 899u);
        // "file loaded" of the 100 loads of V and the 10 of U, of T, then the error.
        ASSERT_EQ(lines.size(), 112u);
        EXPECT_EQ(lines[110].rfind("0:file loaded: \"" + t + "\"", 0), 0u) << lines[110];
        EXPECT_EQ(lines[111], "2:when processing \"/preset/load \"" + u
                                  + "\"\". Reason: presets and snapshots replayed within one another handled more "
                                    "than 100000 messages for one message");
    }

    // Replays: snapshot 1 recalls snapshot 2 50 times, which recalls snapshot 3 100 times: 5,050
    // replays within one recall of snapshot 1. The second recall of the packet stops at the
    // 10,001st: 49 recalls of snapshot 2 whole and the 50th before its first recall.
    {
        Mixer mixer;
        osc_test::MakeRecallFanOut(mixer, 50, 100);
        const std::vector<std::string> lines = linesOf(mixer, packetOf(MessageOf("/snapshot/1/recall"), 3));
        EXPECT_EQ(mixer.journal.size(), 5000u + 4900u);
        EXPECT_EQ(lines, (std::vector<std::string>{"2:when processing \"/snapshot/2/recall\". Reason: presets and "
                                                   "snapshots replayed more than 10000 times for one message"}));
    }
}

TEST(OscInletMessage, APacketOfManyHonestLoadsLoadsThemAll)
{
    // More loads than the replays one message may nest: the loads of the packet are the first
    // level, never refused for their number. Their "file loaded" lines are the packet's own.
    const std::string honest = pathOf("honest.txt");
    WriteBytes(honest, "/count 2\n");
    Mixer mixer;
    const std::vector<std::string> lines = linesOf(mixer, packetOf(MessageOf("/preset/load", honest), 12000));
    EXPECT_EQ(mixer.journal.size(), 12000u);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines[999].rfind("0:file loaded: \"" + honest + "\"", 0), 0u) << lines[999];
    EXPECT_EQ(lines[1000], leftOut(11000));
}

TEST(OscInletMessage, ItsOwnLinesBeyondAThousandAreLeftOutWhileItsMessagesAreHandled)
{
    const std::string x = pathOf("x.txt"), y = pathOf("y.txt");
    WriteBytes(x, Repeated("/foo 1\n", 10) + "/gain 0.25\n");
    WriteBytes(y, Repeated("/foo 1\n", 999));
    const OscMessage foo = MessageOf("/foo", 1);
    const std::string fooError = "2:when processing \"/foo 1\". Reason: unsupported message ?";
    const auto notWhole = [](const std::string& path) {
        return "2:when processing \"/preset/load \"" + path + "\"\". Reason: not every message of \"" + path
               + "\" was handled";
    };
    const auto packet = [&](std::vector<std::pair<OscMessage, int>> parts) {
        OscBundle bundle;
        for (const auto& part : parts)
            for (int i = 0; i < part.second; ++i)
                bundle.Add(part.first);
        return bundle;
    };
    struct Row
    {
        std::string name;
        OscBundle packet;
        size_t lines;
        /** Expected lines by their index (negative: from the end). */
        std::vector<std::pair<int, std::string>> at;
        float gain;
    };
    const std::vector<Row> rows = {
        {"8,000 unsupported, then the gain", packet({{foo, 8000}, {MessageOf("/gain", 0.5f), 1}}), 1001,
         {{999, fooError}, {-1, leftOut(7000)}}, 0.5f},
        {"1,001 unsupported", packet({{foo, 1001}}), 1001, {{-1, leftOut(1)}}, 0.0f},
        {"1,000 unsupported", packet({{foo, 1000}}), 1000, {{-1, fooError}}, 0.0f},
        // A load after the packet's own 1,000 lines: its lines are the replay's, not refused;
        // its "not every message" error is the packet's own, left out.
        {"1,500 unsupported, then a load", packet({{foo, 1500}, {MessageOf("/preset/load", x), 1}}), 1011,
         {{1000, fooError}, {1009, fooError}, {-1, leftOut(501)}}, 0.25f},
        // The lines of a load leave the packet's own bound whole.
        {"a load of 999 lines, then 1,000 unsupported", packet({{MessageOf("/preset/load", y), 1}, {foo, 1000}}), 2000,
         {{998, fooError}, {999, notWhole(y)}, {1998, fooError}, {-1, leftOut(1)}}, 0.0f},
    };
    const osc_test::QuietLog quiet;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mixer mixer;
        const std::vector<std::string> lines = linesOf(mixer, row.packet);
        ASSERT_EQ(lines.size(), row.lines);
        for (const auto& expected : row.at)
            EXPECT_EQ(lines[expected.first < 0 ? lines.size() - static_cast<size_t>(-expected.first)
                                               : static_cast<size_t>(expected.first)],
                      expected.second)
                << expected.first;
        EXPECT_EQ(mixer.gain, row.gain);
    }
}

TEST(OscInletMessage, APresetOfMoreThanAThousandFailingLinesSaysThatLinesWereLeftOut)
{
    // The 1,001st error of a load is left out and stops it with the error that says so, also
    // when it is the preset's last line; 1,000 errors are all posted and the load named.
    const osc_test::QuietLog quiet;
    struct Row
    {
        int errors;
        std::string tail;
        std::string last;
    };
    const std::string path = pathOf("failing.txt");
    const std::vector<Row> rows = {
        {1001, "", "2:when processing \"/foo 1\". " + linesBound},
        {1001, "/gain 1\n", "2:when processing \"/foo 1\". " + linesBound},
        {1000, "",
         "2:when processing \"/preset/load \"" + path + "\"\". Reason: not every message of \"" + path
             + "\" was handled"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.errors) + " + " + row.tail);
        WriteBytes(path, Repeated("/foo 1\n", row.errors) + row.tail);
        Mixer mixer;
        const std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf("/preset/load", path));
        ASSERT_EQ(lines.size(), 1001u);
        EXPECT_EQ(lines[999], "2:when processing \"/foo 1\". Reason: unsupported message ?");
        EXPECT_EQ(lines[1000], row.last);
        EXPECT_EQ(mixer.gain, 0.0f);
    }
}

TEST(OscInletMessage, EachQueuedMessageHasBoundsOfItsOwnAndTheLinesOfAnInletMessageShareOne)
{
    const osc_test::QuietLog quiet;
    const std::string a = errorTree();

    // Three packets queued: each is a message at the inlet, bounded alone.
    {
        Mixer mixer;
        for (int i = 0; i < 3; ++i)
            mixer.AddToQueue(packetOf(MessageOf("/preset/load", a), 100));
        ConsoleJournal console(mixer);
        EXPECT_FALSE(mixer.ProcessMessageOrBundleInQueue(0, true));
        ASSERT_EQ(console.lines.size(), 3003u);
        for (const size_t end : {1000u, 2001u, 3002u})
            EXPECT_TRUE(endsWith(console.lines[end], linesBound)) << console.lines[end];
    }

    // Lines queued one by one for one inlet message (an "initwith" text while the audio runs):
    // one bound for all of them, stopped as a whole; a message queued after it is its own.
    for (const bool forced : {true, false})
    {
        Mixer mixer;
        {
            const OscReplayGuard::InletMessage initwith(mixer, 0);
            const OscReplayGuard::RecalledState recalled;
            for (int i = 0; i < 100; ++i)
                mixer.AddToQueue(MessageOf("/preset/load", a));
            mixer.AddToQueue(MessageOf("/gain", 0.25f));
        }
        mixer.AddToQueue(MessageOf("/count", 5));
        ConsoleJournal console(mixer);
        EXPECT_FALSE(mixer.ProcessMessageOrBundleInQueue(0, forced)) << forced;
        EXPECT_EQ(console.lines.size(), 1001u) << forced;
        EXPECT_EQ(mixer.gain, 0.0f);
        EXPECT_EQ(mixer.count, 5);
        EXPECT_FALSE(OscReplayGuard::IsRecalledState());
    }

    // Its own lines too: 1,500 queued, 1,000 posted and one that tells the rest, all handled.
    Mixer mixer;
    {
        const OscReplayGuard::InletMessage packet(mixer, 0);
        for (int i = 0; i < 1500; ++i)
            mixer.AddToQueue(MessageOf("/foo", 1));
        mixer.AddToQueue(MessageOf("/gain", 0.75f));
    }
    ConsoleJournal console(mixer);
    mixer.ProcessMessageOrBundleInQueue(0, true);
    ASSERT_EQ(console.lines.size(), 1001u);
    EXPECT_EQ(console.lines.back(), leftOut(500));
    EXPECT_EQ(mixer.gain, 0.75f);
}

TEST(OscInletMessage, AQueuedLoadIsAnnouncedOnceItHasRunAsALoadHandledAtOnce)
{
    const osc_test::QuietLog quiet;
    const std::string good = pathOf("good.txt"), bad = pathOf("bad.txt"), flood = pathOf("flood.txt");
    WriteBytes(good, "/gain 0.5\n");
    WriteBytes(bad, "/foo 1\n/gain 0.5\n");
    WriteBytes(flood, Repeated("/foo 1\n", 1001) + "/gain 0.5\n");
    // The duration is left out: the texts are compared without it.
    const auto withoutDuration = [](std::vector<std::string> lines) {
        for (std::string& line : lines)
            if (line.rfind("0:file loaded: ", 0) == 0)
                line = line.substr(0, line.rfind(" (in "));
        return lines;
    };
    const auto notWhole = [](const std::string& path) {
        return "2:when processing \"/preset/load \"" + path + "\"\". Reason: not every message of \"" + path
               + "\" was handled";
    };
    const std::vector<std::pair<std::string, std::string>> rows = {
        {good, "0:file loaded: \"" + good + "\""},
        {bad, notWhole(bad)},
        {flood, "2:when processing \"/foo 1\". " + linesBound},
    };
    for (const auto& [path, last] : rows)
    {
        SCOPED_TRACE(path);
        const OscBundle preset = kel::OscPresetManager::ReadPresetFile(File(String(path.c_str())));
        const OscInterface::PresetLoad load{MessageOf("/preset/load", path), File(String(path.c_str())),
                                            std::chrono::steady_clock::now()};
        Mixer atOnce;
        std::vector<std::string> expected;
        {
            ConsoleJournal console(atOnce);
            const OscReplayGuard::InletMessage inlet(atOnce, 0);
            atOnce.ReplayPreset(preset, load, 0);
            expected = withoutDuration(console.lines);
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected.back(), last);
        Mixer queued;
        ConsoleJournal console(queued);
        queued.AddToQueue(preset, load);
        EXPECT_TRUE(console.lines.empty());
        queued.ProcessMessageOrBundleInQueue(0, false);
        EXPECT_EQ(withoutDuration(console.lines), expected);
        EXPECT_EQ(queued.gain, atOnce.gain);
    }
}

TEST(OscInletMessage, ItsCostGrowsWithWhatItDoesNotWithWhatItAsksFor)
{
    // CPU time of this thread a run takes, the least of three spans of at least 0.1 s (the same
    // packet sent again); sizes four times apart may cost at most eight times as much. A packet
    // of 100 loads of the error tree costs what one load does.
    const osc_test::QuietLog quiet;
    const std::string a = errorTree();
    Mixer mixer;
    const auto cost = [&](const OscBundle& packet) {
        return kel_test::LeastCpuSeconds([&] {
            ConsoleJournal console(mixer);
            mixer.ProcessMessageOrBundle(packet, 0);
        });
    };
    const OscMessage loadA = MessageOf("/preset/load", a);
    const double oneLoad = cost(packetOf(loadA, 1));
    EXPECT_LT(cost(packetOf(loadA, 100)), 8.0 * oneLoad);

    const OscMessage foo = MessageOf("/foo", 1);
    EXPECT_LT(cost(packetOf(foo, 32000)), 8.0 * cost(packetOf(foo, 8000)));

    // Elements queued for one inlet message, drained together. The allocator keeps the pages it
    // is given back: their first touch again, on a machine where a page fault costs tens of
    // microseconds, is not the cost of the drain.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    const auto queuedCost = [&](int count) {
        return kel_test::LeastCpuSeconds([&] {
            {
                const OscReplayGuard::InletMessage inlet(mixer, 0);
                for (int i = 0; i < count; ++i)
                    mixer.AddToQueue(foo);
            }
            ConsoleJournal console(mixer);
            mixer.ProcessMessageOrBundleInQueue(0, true);
        });
    };
    EXPECT_LT(queuedCost(32000), 8.0 * queuedCost(8000));
}
