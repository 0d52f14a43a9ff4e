// The work budget of one message at the inlet (kel::OscWorkBudget): what each route of the
// snapshots costs grows no faster than what it draws (a step that draws nothing is found that
// way), the work beyond the budget is refused with one error before it is built, and the budget
// is what the message, its files and the snapshots held bring.

#include "OscInterfaceTestSupport.h"

#include "CpuTime.h"
#include "TestSupport.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscWorkBudget.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using kel::OscBundle;
using kel::OscMessage;
using kel::OscWorkBudget;
using kel::String;
using kel_test::Repeated;
using osc_test::MessageOf;
using osc_test::Mixer;
using osc_test::WriteBytes;

namespace
{
std::string pathOf(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/budget/" + name;
}

OscMessage withIntegers(const std::string& address, int count, int value)
{
    OscMessage message{kel::OscAddressPattern(String(address))};
    for (int i = 0; i < count; ++i)
        message.Add(value);
    return message;
}

OscBundle packetOf(const std::vector<OscMessage>& messages)
{
    OscBundle packet;
    for (const OscMessage& message : messages)
        packet.Add(message);
    return packet;
}

/** One route of the snapshots at a size: the state it meets, made outside any inlet message,
    and what is sent to the inlet. */
struct Route
{
    std::string name;
    std::function<void(Mixer&, int)> setUp;
    std::function<void(Mixer&, int)> send;
    int size;
    /** A last snapshot holding 8 MB that the message does not address: the budget of a large
        state, so that the work measured can grow well past the fixed allowance. */
    bool ballast = false;
};

void addBallast(Mixer& mixer, size_t bytes = 8 << 20)
{
    kel::OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    snapshots.AddNewSnapshot(false);
    const std::string root = "/snapshot/" + std::to_string(snapshots.GetIndices()[snapshots.GetNumSnapshots() - 1]);
    mixer.ProcessMessage(MessageOf((root + "/message/number").c_str(), 1), 0);
    mixer.ProcessMessage(MessageOf((root + "/message/1/ballast").c_str(), String(std::string(bytes, 'b'))), 0);
}

/** The least CPU time of three runs of the route at the size, each on its own state, and the
    units the message drew. A run whose message takes less than about 100 ms of CPU is the same
    message sent on that many fresh states (the repeats given), its time their sum: a short step
    is not left to a busy machine's noise. */
struct Cost
{
    double cpu = 0.0;
    unsigned long long drawn = 0;
    int repeats = 1;
};

constexpr double stepSeconds = 0.1;

/** The CPU time of the route's message on a fresh state made for it, and the units it drew. */
Cost timedSend(const Route& route, int size)
{
    Mixer mixer;
    route.setUp(mixer, size);
    if (route.ballast)
        addBallast(mixer);
    const double start = kel_test::ThreadCpuSeconds();
    route.send(mixer, size);
    Cost cost;
    cost.cpu = kel_test::ThreadCpuSeconds() - start;
    cost.drawn = OscWorkBudget::DrawnByLastMessage();
    return cost;
}

Cost costOf(const Route& route, int size, int repeats = 0)
{
    Cost cost;
    // Once before, so that what the first run meets for the first time is not counted.
    const double first = timedSend(route, size).cpu;
    if (repeats == 0)
        repeats = static_cast<int>(std::clamp(std::ceil(stepSeconds / std::max(first, 1e-5)), 1.0, 1000.0));
    cost.repeats = repeats;
    for (int run = 0; run < 3; ++run)
    {
        double spent = 0.0;
        for (int repeat = 0; repeat < repeats; ++repeat)
        {
            const Cost one = timedSend(route, size);
            spent += one.cpu;
            cost.drawn = one.drawn;
        }
        cost.cpu = run == 0 ? spent : std::min(cost.cpu, spent);
    }
    return cost;
}

void places(Mixer& mixer, unsigned long count)
{
    kel::OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    snapshots.setNumSnapshots(1);
    snapshots.GetSnapshot(0).setNumMessages(count);
}

void sendPacket(Mixer& mixer, const OscBundle& packet)
{
    mixer.ProcessMessageOrBundle(packet, 0);
}

/** A place word of bytes that matches no place ("{1000000,1000001,...}"). */
std::string numbersMatchingNothing(size_t bytes)
{
    std::string word = "{";
    for (int i = 1000000; word.size() < bytes; ++i)
        word += std::to_string(i) + ",";
    word.back() = '}';
    return word;
}

/** Snapshots 1 and 2: n messages "/x" with the arguments given (1, then 3) interpolated to one. */
void pairs(Mixer& m, int n, int arguments)
{
    m.GetSnapshotManager().setNumSnapshots(2);
    m.ProcessMessage(MessageOf("/snapshot/1/message/number", n), 0);
    m.ProcessMessage(MessageOf("/snapshot/2/message/number", 1), 0);
    m.ProcessMessage(withIntegers("/snapshot/1/message/*/x", arguments, 1), 0);
    m.ProcessMessage(withIntegers("/snapshot/2/message/*/x", arguments, 3), 0);
}

void interpolate(Mixer& m, int)
{
    sendPacket(m, packetOf({MessageOf("/snapshot/interpolate", 1, 2, 50)}));
}

/** The routes of the work that used to escape its bounds, each grown along what one of its
    steps draws for, at sizes within the budget. */
std::vector<Route> routes()
{
    std::vector<Route> all;
    const auto fillPlaces = [](int count) {
        return [count](Mixer& m, int) { places(m, static_cast<unsigned long>(count)); };
    };
    // Every place filled with a copy of a message: its arguments, then the places, grow; by a
    // packet, a typed message and a preset.
    all.push_back({"a wildcard place row in a packet, its arguments growing", fillPlaces(20000),
                   [](Mixer& m, int n) { sendPacket(m, packetOf({withIntegers("/snapshot/1/message/*/foo", n, 1)})); },
                   16, true});
    // (Typed, a refusal raises: the run before the measured ones, without the large state, fits.)
    all.push_back({"a wildcard place row typed, its arguments growing", fillPlaces(6000),
                   [](Mixer& m, int n) { m.ProcessMessageOrBundle(withIntegers("/snapshot/1/message/*/foo", n, 1), 0); },
                   16, true});
    all.push_back({"a wildcard place row in a preset, its arguments growing",
                   [](Mixer& m, int n) {
                       places(m, 20000);
                       WriteBytes(pathOf("fill.txt"), "/snapshot/1/message/*/foo " + Repeated("1 ", n) + "\n");
                   },
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/preset/load", String(pathOf("fill.txt")))})); },
                   16, true});
    all.push_back({"a wildcard place row, the places growing",
                   [](Mixer& m, int n) { places(m, static_cast<unsigned long>(n)); },
                   [](Mixer& m, int) { sendPacket(m, packetOf({withIntegers("/snapshot/1/message/*/foo", 16, 1)})); },
                   60000, true});
    all.push_back({"a long address in every place, its bytes growing", fillPlaces(2000),
                   [](Mixer& m, int n) {
                       const std::string address = "/snapshot/1/message/*/x/" + std::string(static_cast<size_t>(n), 'w');
                       sendPacket(m, packetOf({MessageOf(address.c_str(), 1)}));
                   },
                   1000, true});
    // Interpolation from n messages of one address to one: the pairs, then their arguments grow.
    all.push_back({"the pairs of an interpolation growing", [](Mixer& m, int n) { pairs(m, n, 16); }, interpolate, 20000,
                   true});
    all.push_back({"the arguments of an interpolation's pairs growing", [](Mixer& m, int n) { pairs(m, 500, n); },
                   interpolate, 32, true});
    // A stored message whose place word is matched at every place when recalled: the word, then
    // the places, grow.
    const auto storedPattern = [](int numPlaces, int bytes) {
        return [numPlaces, bytes](Mixer& m, int n) {
            const int count = numPlaces > 0 ? numPlaces : n;
            const size_t length = static_cast<size_t>(bytes > 0 ? bytes : n);
            m.GetSnapshotManager().setNumSnapshots(2);
            m.GetSnapshotManager().GetSnapshot(1).setNumMessages(static_cast<unsigned long>(count));
            m.ProcessMessage(MessageOf("/snapshot/1/message/number", 1), 0);
            const std::string stored = "/snapshot/1/message/1/snapshot/2/message/" + numbersMatchingNothing(length) + "/x";
            m.ProcessMessage(MessageOf(stored.c_str(), 1), 0);
        };
    };
    const auto recallFirst = [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/1/recall")})); };
    all.push_back({"a stored pattern recalled, the pattern growing", storedPattern(10000, 0), recallFirst, 1000, true});
    all.push_back({"a stored pattern recalled, the places growing", storedPattern(0, 4000), recallFirst, 2500, true});
    // A stored message whose address is a brace pattern, handled by the object when recalled: the
    // pattern grows.
    all.push_back({"a stored brace pattern recalled, its bytes growing",
                   [](Mixer& m, int n) {
                       places(m, 8000);
                       m.ProcessMessage(MessageOf(("/snapshot/1/message/*/{" + Repeated("gai,", n) + "gain}").c_str(), 0.5f), 0);
                   },
                   recallFirst, 64, true});
    // A snapshot recalled: its messages grow.
    all.push_back({"a recall, its messages growing",
                   [](Mixer& m, int n) {
                       places(m, static_cast<unsigned long>(n));
                       m.ProcessMessage(MessageOf("/snapshot/1/message/*/gain", 0.5f), 0);
                   },
                   recallFirst, 100000, true});
    // A packet of interpolations, each within the budget alone: their number grows.
    all.push_back({"a packet of interpolations growing",
                   [](Mixer& m, int) {
                       m.GetSnapshotManager().setNumSnapshots(2);
                       m.ProcessMessage(MessageOf("/snapshot/*/message/number", 50), 0);
                       m.ProcessMessage(MessageOf("/snapshot/1/message/*/gain", 0.25f), 0);
                       m.ProcessMessage(MessageOf("/snapshot/2/message/*/gain", 0.75f), 0);
                   },
                   [](Mixer& m, int n) {
                       sendPacket(m, packetOf(std::vector<OscMessage>(static_cast<size_t>(n),
                                                                       MessageOf("/snapshot/interpolate", 1, 2, 50))));
                   },
                   4, true});
    // A packet of messages the object takes: their number grows (each message handled draws).
    all.push_back({"a packet of messages growing", [](Mixer&, int) {},
                   [](Mixer& m, int n) {
                       sendPacket(m, packetOf(std::vector<OscMessage>(static_cast<size_t>(n), MessageOf("/gain", 0.5f))));
                   },
                   40000});
    // A packet of snapshots made and deleted again: their number grows.
    all.push_back({"a packet of snapshots made and deleted growing", [](Mixer&, int) {},
                   [](Mixer& m, int n) {
                       std::vector<OscMessage> messages;
                       for (int i = 0; i < n; ++i)
                       {
                           messages.push_back(MessageOf("/snapshot/number", 500));
                           messages.push_back(MessageOf("/snapshot/*/delete"));
                       }
                       sendPacket(m, packetOf(messages));
                   },
                   8});
    // Every snapshot deleted, or exported to one name, by one message: the snapshots grow.
    all.push_back({"a wildcard delete, the snapshots growing",
                   [](Mixer& m, int n) { m.GetSnapshotManager().setNumSnapshots(static_cast<unsigned long long>(n)); },
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/*/delete")})); }, 2500});
    all.push_back({"a delete of a range of 2000 snapshots of 100 messages, the range growing",
                   [](Mixer& m, int) {
                       m.GetSnapshotManager().setNumSnapshots(2000);
                       m.ProcessMessage(MessageOf("/snapshot/*/message/number", 100), 0);
                       m.ProcessMessage(MessageOf("/snapshot/*/message/*/gain", 0.5f), 0);
                   },
                   [](Mixer& m, int n) {
                       sendPacket(m, packetOf({MessageOf(("/snapshot/[1-" + std::to_string(n) + "]/delete").c_str())}));
                   },
                   500});
    // 250, then 1,000 files (the most one message writes).
    all.push_back({"a wildcard export, the files growing",
                   [](Mixer& m, int n) {
                       // Each earlier file goes to the Trash: the Trash starts empty each time.
                       std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
                       m.GetSnapshotManager().setNumSnapshots(static_cast<unsigned long long>(n));
                   },
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/*/export", String(pathOf("each.txt")))})); },
                   250});
    all.push_back({"an export, its messages growing",
                   [](Mixer& m, int n) {
                       places(m, static_cast<unsigned long>(n));
                       m.ProcessMessage(MessageOf("/snapshot/1/message/*/gain", 0.5f), 0);
                   },
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/export", String(pathOf("all.txt")))})); },
                   25000});
    // Places made by one message: their number grows.
    all.push_back({"places made, their number growing",
                   [](Mixer& m, int) { m.GetSnapshotManager().setNumSnapshots(1); },
                   [](Mixer& m, int n) { sendPacket(m, packetOf({MessageOf("/snapshot/1/message/number", n)})); },
                   100000, true});
    // Messages written out or recalled (20,000) or copied (100,000): their arguments grow. A recall
    // of 100,000 works on 300 MB at 64 arguments, where the memory, not the units, sets its pace
    // (0.21 ns a unit there, against 1.86 for the weights).
    const auto withArguments = [](unsigned long count) {
        return [count](Mixer& m, int n) {
            places(m, count);
            m.ProcessMessage(withIntegers("/snapshot/1/message/*/foo", n, 1), 0);
        };
    };
    all.push_back({"an export, the arguments of its messages growing", withArguments(20000),
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/export", String(pathOf("all.txt")))})); },
                   16, true});
    all.push_back({"a post of the snapshots, the arguments growing", withArguments(20000),
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/post/snapshots")})); }, 16, true});
    all.push_back({"a copy to the clipboard, the arguments growing", withArguments(100000),
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/1/copytoclipboard")})); }, 16, true});
    all.push_back({"a recall, the arguments of its messages growing", withArguments(20000), recallFirst, 16, true});
    // Messages under "/set" levels, each level handled as a copy of its own: the levels grow, in a
    // packet and in an import's rows (its check follows each level before the replay does). Their
    // units are many for their time: 40 MB more of snapshots give the larger size its budget.
    const auto underLevels = [](int levels, int count, const std::string& address) {
        std::string nested;
        for (int i = 0; i < levels; ++i)
            nested += "/set";
        return std::vector<OscMessage>(static_cast<size_t>(count), MessageOf((nested + address).c_str(), 1));
    };
    all.push_back({"a packet of messages under /set levels, the levels growing",
                   [](Mixer& m, int) { addBallast(m, 40 << 20); },
                   [underLevels](Mixer& m, int n) { sendPacket(m, packetOf(underLevels(n, 400, "/gain"))); }, 250, true});
    all.push_back({"an import of rows under /set levels, the levels growing",
                   [underLevels](Mixer& m, int n) {
                       addBallast(m, 40 << 20);
                       std::string rows;
                       for (const OscMessage& row : underLevels(n, 200, "/snapshot/number"))
                           rows += row.ToString().GetStdString() + "\n";
                       WriteBytes(pathOf("levels.txt"), rows);
                   },
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/import", String(pathOf("levels.txt")))})); },
                   250, true});
    // One small file imported again and again by the rows of another, each time refilling the
    // same 64 places in place: the imports grow.
    all.push_back({"a file imported again by each row of an import, the rows growing",
                   [](Mixer& m, int n) {
                       places(m, 64);
                       const std::string fill = "/snapshot/1/message/*/foo" + std::string(Repeated(" 1", 8)) + "\n";
                       WriteBytes(pathOf("refill.txt"), fill + fill);
                       WriteBytes(pathOf("imports.txt"), Repeated("/snapshot/import " + pathOf("refill.txt") + "\n", n));
                   },
                   [](Mixer& m, int) {
                       sendPacket(m, packetOf({MessageOf("/snapshot/import", String(pathOf("imports.txt")))}));
                   },
                   250, true});
    // An import, followed row by row before it runs: its rows grow.
    all.push_back({"an import, its rows growing",
                   [](Mixer&, int n) {
                       std::string rows = "/snapshot/number 1\n/snapshot/1/message/number " + std::to_string(n) + "\n";
                       for (int j = 1; j <= n; ++j)
                           rows += "/snapshot/1/message/" + std::to_string(j) + "/gain 0.5\n";
                       WriteBytes(pathOf("rows.txt"), rows);
                   },
                   [](Mixer& m, int) { sendPacket(m, packetOf({MessageOf("/snapshot/import", String(pathOf("rows.txt")))})); },
                   25000});
    return all;
}
} // namespace

namespace
{
/** Each route of routes() is a row of its own: together they took past 30 minutes under ASan on
    a loaded machine. */
class OscWorkBudgetRoute : public ::testing::TestWithParam<size_t>
{
};

/** A row's name from its route's: "a wildcard place row, the places growing" gives
    "AWildcardPlaceRowThePlacesGrowing". */
std::string routeRowName(const ::testing::TestParamInfo<size_t>& info)
{
    const std::string words = routes().at(info.param).name;
    std::string name;
    bool wordStart = true;
    for (const char c : words)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
        {
            wordStart = c == ' ';
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
}
} // namespace

TEST_P(OscWorkBudgetRoute, CostsNoMoreThanItDrawsAsItGrows)
{
#if defined(__SANITIZE_THREAD__)
    // One thread's cost as its work grows: the AddressSanitizer and Release builds judge it (the
    // thread sanitizer makes it minutes long on a loaded machine and adds nothing here).
    GTEST_SKIP() << "one thread's cost: judged in the other builds";
#endif
    // Four times the size: the CPU time may grow at most twice as fast as the units drawn (and
    // the units must grow; three times under the sanitizers). A step that draws nothing while its work grows fails here. The
    // allocator keeps the pages it is given back: their first touch again is not the route's.
    const osc_test::QuietLog quiet;
    // The sanitizers' allocators hold freed memory back for a while: work that allocates much
    // grows faster than its size there (a step that draws nothing still grows four times).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const double tolerance = 3.0;
#else
    const double tolerance = 2.0;
#endif
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    const Route route = routes().at(GetParam());
    const Cost small = costOf(route, route.size);
    const Cost large = costOf(route, route.size * 4, small.repeats);
    ASSERT_NE(small.drawn, 0u) << "nothing drawn";
    const double drawnGrowth = static_cast<double>(large.drawn) / static_cast<double>(small.drawn);
    const double cpuGrowth = large.cpu / std::max(small.cpu, 5e-4);
    std::printf("%-42s cpu %.4f s -> %.4f s (x%.2f, %d runs each), units %llu -> %llu (x%.2f)\n", route.name.c_str(),
                small.cpu, large.cpu, cpuGrowth, small.repeats, small.drawn, large.drawn, drawnGrowth);
    EXPECT_GT(drawnGrowth, 2.0) << small.drawn << " then " << large.drawn;
    EXPECT_LE(cpuGrowth, tolerance * drawnGrowth)
        << "CPU " << small.cpu << " s then " << large.cpu << " s; units " << small.drawn << " then " << large.drawn;
}

INSTANTIATE_TEST_SUITE_P(EachRoute, OscWorkBudgetRoute, ::testing::Range<size_t>(0, routes().size()), routeRowName);

namespace
{
const std::string tooMuchWork = "Reason: too much work for one message: ";

/** The console lines of the packet, handled as one message at the inlet. */
std::vector<std::string> linesOfPacket(Mixer& mixer, const OscBundle& packet)
{
    osc_test::ConsoleJournal console(mixer);
    mixer.ProcessMessageOrBundle(packet, 0);
    return console.lines;
}

std::string exportOf(Mixer& mixer)
{
    return mixer.GetSnapshotManager().GetAsOscBundle().ToString(String::NewLine()).GetStdString();
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}
} // namespace

TEST(OscWorkBudget, WorkBeyondItIsRefusedWithOneErrorBeforeAnyOfItIsBuilt)
{
    // The inputs that escaped their bounds, on small states: each is refused with one error that
    // names the step, the snapshots and the object as they were.
    const osc_test::QuietLog quiet;
    const std::string fill = "/snapshot/1/message/*/foo" + std::string(Repeated(" 1", 64));
    const std::string pattern = numbersMatchingNothing(4000);
    const struct
    {
        std::string name;
        std::function<void(Mixer&)> setUp;
        OscBundle packet;
        /** The start of the one line: the message named, then the step. */
        std::string line;
        /** Whether the snapshots are as before (the earlier messages of the packet changed none). */
        bool whole = true;
    } rows[] = {
        // Close above the budget: making state weighed at half its weight would pass.
        {"a message of 64 arguments copied into 9,000 places", [](Mixer& m) { places(m, 9000); },
         packetOf({withIntegers("/snapshot/1/message/*/foo", 64, 1)}),
         "2:when processing \"" + fill + "\". " + tooMuchWork + "filling 9000 places needs "},
        {"400,000 places made, freed and made again", [](Mixer&) {},
         packetOf({MessageOf("/snapshot/number", 1), MessageOf("/snapshot/1/message/number", 400000),
                   MessageOf("/snapshot/1/message/number", 0), MessageOf("/snapshot/1/message/number", 400000)}),
         "2:when processing \"/snapshot/1/message/number 400000\". " + tooMuchWork + "making places in 1 snapshot needs ",
         false},
        {"a message of 64 arguments copied into 100,000 places", [](Mixer& m) { places(m, 100000); },
         packetOf({withIntegers("/snapshot/1/message/*/foo", 64, 1)}),
         "2:when processing \"" + fill + "\". " + tooMuchWork + "filling 100000 places needs "},
        {"707 x 707 pairs of messages of 128 arguments",
         [](Mixer& m) {
             m.GetSnapshotManager().setNumSnapshots(2);
             m.ProcessMessage(MessageOf("/snapshot/*/message/number", 707), 0);
             m.ProcessMessage(withIntegers("/snapshot/1/message/*/x", 128, 10), 0);
             m.ProcessMessage(withIntegers("/snapshot/2/message/*/x", 128, 30), 0);
         },
         packetOf({MessageOf("/snapshot/interpolate", 1, 2, 50)}),
         "2:when processing \"/snapshot/interpolate 1 2 50\". " + tooMuchWork + "interpolating 499849 message pairs needs "},
        {"a stored place pattern of 4 KB recalled on 100,000 places",
         [&](Mixer& m) {
             m.GetSnapshotManager().setNumSnapshots(2);
             m.GetSnapshotManager().GetSnapshot(1).setNumMessages(100000);
             m.ProcessMessage(MessageOf("/snapshot/1/message/number", 1), 0);
             m.ProcessMessage(MessageOf(("/snapshot/1/message/1/snapshot/2/message/" + pattern + "/x").c_str(), 1), 0);
         },
         packetOf({MessageOf("/snapshot/1/recall")}),
         "2:when processing \"/snapshot/2/message/{1000000,1000001,"},
        // The pairs' handling matches their 103-byte brace address: weighed without its pattern
        // bytes, it would pass.
        {"200 x 200 pairs of a brace address",
         [](Mixer& m) {
             m.GetSnapshotManager().setNumSnapshots(2);
             m.ProcessMessage(MessageOf("/snapshot/*/message/number", 200), 0);
             const std::string address = "/{" + std::string(Repeated("x,", 48)) + "gain}";
             m.ProcessMessage(MessageOf(("/snapshot/1/message/*" + address).c_str(), 0.25f), 0);
             m.ProcessMessage(MessageOf(("/snapshot/2/message/*" + address).c_str(), 0.75f), 0);
         },
         packetOf({MessageOf("/snapshot/interpolate", 1, 2, 50)}),
         "2:when processing \"/snapshot/interpolate 1 2 50\". " + tooMuchWork + "interpolating 40000 message pairs needs "},
        {"a packet of 90 interpolations of 707 x 707 pairs",
         [](Mixer& m) {
             m.GetSnapshotManager().setNumSnapshots(2);
             m.ProcessMessage(MessageOf("/snapshot/*/message/number", 707), 0);
             m.ProcessMessage(MessageOf("/snapshot/1/message/*/gain", 0.25f), 0);
             m.ProcessMessage(MessageOf("/snapshot/2/message/*/gain", 0.75f), 0);
         },
         packetOf(std::vector<OscMessage>(90, MessageOf("/snapshot/interpolate", 1, 2, 50))),
         "2:when processing \"/snapshot/interpolate 1 2 50\". " + tooMuchWork + "interpolating 499849 message pairs needs "},
        {"a packet of 50 times 10,000 snapshots made and deleted", [](Mixer&) {},
         [] {
             std::vector<OscMessage> messages;
             for (int i = 0; i < 50; ++i)
             {
                 messages.push_back(MessageOf("/snapshot/number", 10000));
                 messages.push_back(MessageOf("/snapshot/*/delete"));
             }
             return packetOf(messages);
         }(),
         "2:when processing \"/snapshot/number 10000\". " + tooMuchWork + "adding 10000 snapshots needs ", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mixer mixer;
        row.setUp(mixer);
        mixer.ProcessMessage(MessageOf("/gain", 0.125f), 0);
        const std::string before = exportOf(mixer);
        const std::vector<std::string> lines = linesOfPacket(mixer, row.packet);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(startsWith(lines[0], row.line)) << lines[0].substr(0, 400);
        EXPECT_NE(lines[0].find(" units of work, "), std::string::npos);
        EXPECT_EQ(mixer.gain, 0.125f);
        if (row.whole)
        {
            EXPECT_EQ(exportOf(mixer), before);
        }
    }
}

TEST(OscWorkBudget, ItGrowsWithTheMessageItsFilesAndTheSnapshotsHeld)
{
    // 18,000 places filled with a message of 64 arguments: more than a small message may do.
    // The same row passes beside 1 MB more of the packet, of the preset file that holds it, or
    // of the snapshots held when it arrives.
    const osc_test::QuietLog quiet;
    const OscMessage row = withIntegers("/snapshot/1/message/*/foo", 64, 1);
    const std::string megabyte(1 << 20, 'm');
    const std::string preset = pathOf("row.txt");
    const std::string padded = pathOf("padded.txt");
    WriteBytes(preset, row.ToString().GetStdString() + "\n");
    WriteBytes(padded, "#" + megabyte + "\n" + row.ToString().GetStdString() + "\n");
    const struct
    {
        std::string name;
        OscBundle packet;
        bool ballast;
        bool fits;
    } rows[] = {
        {"the row alone", packetOf({row}), false, false},
        {"the row in a preset", packetOf({MessageOf("/preset/load", String(preset))}), false, false},
        {"the row and 1 MB of a label", packetOf({row, MessageOf("/label", String(megabyte))}), false, true},
        {"the row in a preset 1 MB longer", packetOf({MessageOf("/preset/load", String(padded))}), false, true},
        {"the row beside 1 MB of snapshots", packetOf({row}), true, true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        Mixer mixer;
        places(mixer, 18000);
        if (r.ballast)
            addBallast(mixer);
        const unsigned long long credit = mixer.GetSnapshotManager().GetCredit();
        const bool loads = r.name.find("preset") != std::string::npos;
        const std::vector<std::string> lines = linesOfPacket(mixer, r.packet);
        const kel::OscBundle& content = mixer.GetSnapshotManager().GetSnapshotContent(0);
        if (r.fits)
        {
            EXPECT_EQ(content[17999].GetMessage()->GetNumArguments(), 64u);
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("too much work"), std::string::npos) << line;
        }
        else
        {
            EXPECT_EQ(content[0].GetMessage()->GetNumArguments(), 0u);
            ASSERT_FALSE(lines.empty());
            // A preset is refused by what its rows would do, before it runs.
            EXPECT_NE(lines[0].find(tooMuchWork + (loads ? "replaying 1 message into the snapshots needs "
                                                         : "filling 18000 places needs ")),
                      std::string::npos)
                << lines[0];
        }
        // What it may use: the packet's bytes, the file's it loads and the credit of the snapshots
        // held (made outside any inlet message: unitsPerByte a byte).
        const unsigned long long fileBytes = loads ? kel::File(String(r.fits ? padded : preset)).GetSize() : 0;
        EXPECT_EQ(OscWorkBudget::AllowedToLastMessage(),
                  OscWorkBudget::AllowanceFor(OscWorkBudget::BytesOf(r.packet) + fileBytes, credit));
        EXPECT_LE(OscWorkBudget::DrawnByLastMessage(), OscWorkBudget::AllowedToLastMessage());
    }
}

TEST(OscWorkBudget, TheElementsQueuedForOneMessageShareItsBudget)
{
    // Two place rows that each fit a small message's budget, queued by one inlet message (an
    // "initwith" text while the audio runs): the second is refused at the drain. Queued as two
    // messages of their own, both are done.
    const osc_test::QuietLog quiet;
    const OscMessage row = withIntegers("/snapshot/1/message/*/foo", 64, 1);
    for (const bool oneMessage : {true, false})
    {
        SCOPED_TRACE(oneMessage ? "one inlet message" : "two inlet messages");
        Mixer mixer;
        mixer.GetSnapshotManager().setNumSnapshots(2);
        mixer.GetSnapshotManager().GetSnapshot(0).setNumMessages(5000);
        mixer.GetSnapshotManager().GetSnapshot(1).setNumMessages(5000);
        const OscMessage second = withIntegers("/snapshot/2/message/*/foo", 64, 2);
        if (oneMessage)
        {
            const kel::OscReplayGuard::InletMessage inlet(mixer, 0);
            const kel::OscReplayGuard::RecalledState recalled;
            mixer.AddToQueue(row);
            mixer.AddToQueue(second);
        }
        else
        {
            mixer.AddToQueue(row);
            mixer.AddToQueue(second);
        }
        osc_test::ConsoleJournal console(mixer);
        mixer.ProcessMessageOrBundleInQueue(0, true);
        const kel::OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
        EXPECT_EQ(snapshots.GetSnapshotContent(0)[0].GetMessage()->GetNumArguments(), 64u);
        EXPECT_EQ(snapshots.GetSnapshotContent(1)[0].GetMessage()->GetNumArguments(), oneMessage ? 0u : 64u);
        ASSERT_EQ(console.lines.size(), oneMessage ? 1u : 0u);
        if (oneMessage)
        {
            EXPECT_NE(console.lines[0].find(tooMuchWork + "filling 5000 places needs "), std::string::npos)
                << console.lines[0];
        }
    }
}

TEST(OscWorkBudget, TheBoundOfInterpolatedPairsHoldsWhereTheBudgetAllowsMore)
{
    // Beside 8 MB of snapshots the budget allows half a million pairs: 4 x 125,000 pairs are
    // interpolated, 3 x 166,667 (500,001) are refused for their number.
    const osc_test::QuietLog quiet;
    const struct
    {
        int from;
        int to;
        std::string line;
    } rows[] = {
        {4, 125000, ""},
        {3, 166667, "2:when processing \"/snapshot/interpolate 1 2 50\". Reason: too many message pairs to interpolate: "
                    "500001 (at most 500000)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.to);
        Mixer mixer;
        mixer.GetSnapshotManager().setNumSnapshots(2);
        mixer.ProcessMessage(MessageOf("/snapshot/1/message/number", row.from), 0);
        mixer.ProcessMessage(MessageOf("/snapshot/2/message/number", row.to), 0);
        mixer.ProcessMessage(MessageOf("/snapshot/1/message/*/gain", 0.25f), 0);
        mixer.ProcessMessage(MessageOf("/snapshot/2/message/*/gain", 0.75f), 0);
        addBallast(mixer);
        const std::vector<std::string> lines =
            linesOfPacket(mixer, packetOf({MessageOf("/snapshot/interpolate", 1, 2, 50)}));
        if (row.line.empty())
        {
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_EQ(mixer.gain, 0.5f);
            EXPECT_EQ(mixer.journal.size(), 500000u);
        }
        else
        {
            EXPECT_EQ(lines, std::vector<std::string>{row.line});
            EXPECT_EQ(mixer.gain, 0.0f);
        }
    }
}

namespace
{
/** A packet of the messages, sent to the inlet; the console lines it posted. */
struct Sent
{
    std::vector<std::string> lines;
    unsigned long long bytes = 0;
};

Sent send(Mixer& mixer, const OscBundle& packet)
{
    Sent sent;
    sent.bytes = OscWorkBudget::BytesOf(packet);
    sent.lines = linesOfPacket(mixer, packet);
    return sent;
}

std::string braces(int words)
{
    std::string word = "{";
    for (int i = 0; i < words; ++i)
        word += "x,";
    return word + "attack}";
}

/** The bytes the allocator has handed out and not taken back. */
size_t allocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}
} // namespace

TEST(OscWorkBudget, SmallPacketsBuyNoLargeAllowance)
{
#if defined(__SANITIZE_THREAD__)
    // One thread's work on states of up to 500,000 places (a minute under the address sanitizer
    // on a loaded machine): the AddressSanitizer and Release builds judge it.
    GTEST_SKIP() << "one thread's work: judged in the other builds";
#endif
    // Small packets to a fresh object, each its own inlet message: the credit that the state they
    // build gives later messages is at most unitsPerByte for each byte sent, so the work that
    // state asks of a later message is refused with one error, the state and the object whole.
    const osc_test::QuietLog quiet;
    const std::string file = pathOf("small.txt");
    const auto places = [](int snapshot, int count) {
        return packetOf({MessageOf(("/snapshot/" + std::to_string(snapshot) + "/message/number").c_str(), count)});
    };
    const struct
    {
        std::string name;
        std::vector<OscBundle> packets;
        /** The step of the first refusal; "" where none is refused, each packet costing no more
            than the units it drew. */
        std::string reason;
        /** Whether the first snapshot is then exported, and refused, under names of every length. */
        bool exported = false;
        /** The packet refused first, when not the last one. */
        size_t refusedAt = 0;
    } rows[] = {
        {"a fill of 8, then 23 integers into 500,000 places, exported",
         {packetOf({MessageOf("/snapshot/number", 1), MessageOf("/snapshot/1/message/number", 500000)}),
          packetOf({withIntegers("/snapshot/1/message/*/foo", 8, 1)}),
          packetOf({withIntegers("/snapshot/1/message/*/foo", 23, 1)})},
         "filling 500000 places needs ",
         true,
         1},
        {"500,000 places made by one packet of 88 bytes",
         {packetOf({MessageOf("/snapshot/number", 10000), MessageOf("/snapshot/*/message/number", 50)})},
         ""},
        {"500,000 empty places exported",
         {packetOf({MessageOf("/snapshot/number", 4)}), places(1, 125000), places(2, 125000), places(3, 125000),
          places(4, 125000), packetOf({MessageOf("/snapshot/export", String(file))})},
         "exporting 4 snapshots needs "},
        {"500,000 empty places posted with the state",
         {packetOf({MessageOf("/snapshot/number", 4)}), places(1, 125000), places(2, 125000), places(3, 125000),
          places(4, 125000), packetOf({MessageOf("/post/state/withsnapshots")})},
         "posting 4 snapshots needs "},
        {"13,500 places of 23 integers copied to the clipboard",
         {packetOf({MessageOf("/snapshot/number", 1)}), places(1, 13500),
          packetOf({withIntegers("/snapshot/1/message/*/foo", 23, 1)}),
          packetOf({MessageOf("/snapshot/1/copytoclipboard")})},
         "copying 1 snapshot needs "},
        {"13,500 places of 23 integers exported",
         {packetOf({MessageOf("/snapshot/number", 1)}), places(1, 13500),
          packetOf({withIntegers("/snapshot/1/message/*/foo", 23, 1)}),
          packetOf({MessageOf("/snapshot/1/export", String(file))})},
         "exporting 1 snapshot needs "},
        {"2 x 9,000 places of 23 integers recalled",
         {packetOf({MessageOf("/snapshot/number", 2)}), places(1, 9000), places(2, 9000),
          packetOf({withIntegers("/snapshot/1/message/*/gain", 23, 1)}),
          packetOf({withIntegers("/snapshot/2/message/*/gain", 23, 1)}), packetOf({MessageOf("/snapshot/*/recall")})},
         "recalling 2 snapshots needs "},
        {"30,000 places of a stored brace pattern recalled",
         {packetOf({MessageOf("/snapshot/number", 1)}), places(1, 30000),
          packetOf({MessageOf(("/snapshot/1/message/*/dsp/automute/" + braces(48)).c_str(), 10)}),
          packetOf({MessageOf("/snapshot/1/recall")})},
         "recalling 1 snapshot needs "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(file);
        Mixer mixer;
        mixer.ProcessMessage(MessageOf("/gain", 0.125f), 0);
        unsigned long long sentBytes = 0;
        std::string refusal;
        std::string afterRefusal;
        for (size_t i = 0; i < row.packets.size(); ++i)
        {
            // The state before the packet refused first is the one to compare (an export of
            // 500,000 places takes seconds).
            const bool refusedHere = i == (row.refusedAt != 0 ? row.refusedAt : row.packets.size() - 1);
            const std::string before = refusedHere ? exportOf(mixer) : std::string();
            size_t allocatedBefore = allocatedBytes();
            const double start = kel_test::ThreadCpuSeconds();
            const Sent sent = send(mixer, row.packets[i]);
            const double spent = kel_test::ThreadCpuSeconds() - start;
            const double drawn = static_cast<double>(OscWorkBudget::DrawnByLastMessage());
            double allocated = static_cast<double>(allocatedBytes()) - static_cast<double>(allocatedBefore);
            // The allocator's count is the process's: another thread's block can land in it. A
            // refused packet changes nothing, so the same packet again measures it alike.
            if (allocated > drawn && sent.lines.size() == 1 && sent.lines[0].find(tooMuchWork) != std::string::npos)
            {
                allocatedBefore = allocatedBytes();
                send(mixer, row.packets[i]);
                allocated = std::min(allocated, static_cast<double>(allocatedBytes()) - static_cast<double>(allocatedBefore));
            }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
            // A unit is 1.86 ns and one byte on the machine the weights were measured on: eight
            // times that for a loaded one.
            EXPECT_LE(spent, 8 * 1.86e-9 * drawn + 0.01) << i;
            EXPECT_LE(allocated, drawn) << i;
#else
            (void)spent;
            (void)allocated;
            (void)drawn;
#endif
            sentBytes += sent.bytes;
            // What the state made so far lets a message draw: at most unitsPerByte a byte sent.
            EXPECT_LE(mixer.GetSnapshotManager().GetCredit(), OscWorkBudget::unitsPerByte * sentBytes) << i;
            for (const std::string& line : sent.lines)
                if (refusal.empty() && line.find(tooMuchWork) != std::string::npos)
                {
                    refusal = line;
                    EXPECT_TRUE(refusedHere) << i;
                    EXPECT_EQ(sent.lines.size(), 1u) << i;
                    afterRefusal = exportOf(mixer);
                    EXPECT_EQ(afterRefusal.size(), before.size()) << i;
                }
        }
        if (row.exported)
        {
            // Refused under names of every length a file's name may have, whatever the length of
            // a folder a name is in: the copies of the name the refusal makes (the error that
            // quotes the message among them) are drawn for at each. The state is the one the
            // first refusal left (the packets after it are refused too).
            const std::string before = afterRefusal;
            const unsigned long long credit = mixer.GetSnapshotManager().GetCredit();
            for (size_t length = 1; length <= 255; ++length)
            {
                // What the message leaves allocated: the packet is the sender's (it is gone
                // before the count, and with it the block of address forms the thread filled).
                const size_t allocatedBefore = allocatedBytes();
                const Sent sent =
                    send(mixer, packetOf({MessageOf("/snapshot/1/export", String(std::string(length, 'n')))}));
                const double drawn = static_cast<double>(OscWorkBudget::DrawnByLastMessage());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
                EXPECT_LE(static_cast<double>(allocatedBytes()) - static_cast<double>(allocatedBefore), drawn)
                    << length;
#else
                (void)allocatedBefore;
                (void)drawn;
#endif
                ASSERT_EQ(sent.lines.size(), 1u) << length;
                EXPECT_NE(sent.lines[0].find(tooMuchWork + "exporting 1 snapshot needs "), std::string::npos)
                    << sent.lines[0].substr(0, 300);
            }
            EXPECT_EQ(mixer.GetSnapshotManager().GetCredit(), credit);
            EXPECT_EQ(exportOf(mixer), before);
        }
        if (row.reason.empty())
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find(tooMuchWork + row.reason), std::string::npos) << refusal.substr(0, 300);
        EXPECT_FALSE(fileExists(file) && std::filesystem::file_size(file) > (1u << 20));
        EXPECT_EQ(mixer.gain, 0.125f);
        EXPECT_LE(sentBytes, 4096u);
    }
}

TEST(OscWorkBudget, TheCreditIsWhatTheMakingDrewAndFreeingTakesItBack)
{
    // A snapshot file imported: the state its rows made adds what they drew (more than a small
    // message may use), never more than unitsPerByte a byte of the message and file. Deleting
    // half of the bytes held takes back half of it, a message replaced in place nothing, the
    // last snapshot deleted all of it; what the credit paid for is refused once it is gone.
    const osc_test::QuietLog quiet;
    const std::string file = pathOf("import.txt");
    std::string rows = "/snapshot/number 2\n/snapshot/*/message/number 60000\n";
    for (int s = 1; s <= 2; ++s)
        for (int j = 1; j <= 60000; ++j)
            rows += "/snapshot/" + std::to_string(s) + "/message/" + std::to_string(j) + "/gain 0.5\n";
    WriteBytes(file, rows);
    Mixer mixer;
    mixer.ProcessMessage(MessageOf("/gain", 0.125f), 0);
    kel::OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    const OscBundle import = packetOf({MessageOf("/snapshot/import", String(file))});
    ASSERT_TRUE(send(mixer, import).lines.empty());
    const unsigned long long drawn = OscWorkBudget::DrawnByLastMessage();
    const unsigned long long credit = snapshots.GetCredit();
    EXPECT_GT(credit, drawn / 2);
    EXPECT_LE(credit, drawn);
    EXPECT_LE(credit, OscWorkBudget::unitsPerByte * (OscWorkBudget::BytesOf(import) + rows.size()));
    EXPECT_GT(credit, OscWorkBudget::fixedUnits);
    // 120,000 messages recalled: more than a small message may draw, within the credit.
    const std::vector<std::string> recalled =
        send(mixer, packetOf({MessageOf("/snapshot/1/recall"), MessageOf("/snapshot/2/recall")})).lines;
    ASSERT_TRUE(recalled.empty()) << recalled[0] << " credit " << credit << " drawn " << drawn;
    EXPECT_GT(OscWorkBudget::DrawnByLastMessage(), OscWorkBudget::fixedUnits);
    EXPECT_EQ(mixer.gain, 0.5f);
    // Replaced in place: nothing freed.
    ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/1/message/7/gain", 0.25f)})).lines.empty());
    EXPECT_GE(snapshots.GetCredit(), credit);
    const unsigned long long held = snapshots.GetNumBytes();
    const unsigned long long kept = snapshots.GetCredit();
    const unsigned long long second = snapshots.GetSnapshot(1).GetNumBytes();
    ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/2/delete")})).lines.empty());
    EXPECT_NEAR(static_cast<double>(snapshots.GetCredit()),
                static_cast<double>(kept) * static_cast<double>(held - second) / static_cast<double>(held), 2.0);
    // The half left recalled eight times by one message: more than its credit and a small
    // message's allow.
    const std::vector<std::string> lines = send(mixer, packetOf(std::vector<OscMessage>(8, MessageOf("/snapshot/1/recall")))).lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(tooMuchWork + "recalling 1 snapshot needs "), std::string::npos) << lines[0];
    ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/1/delete")})).lines.empty());
    EXPECT_EQ(snapshots.GetCredit(), 0u);
}

TEST(OscWorkBudget, NoReplayOfAMakingRaisesTheCredit)
{
    // State made by small packets, then packets that make it again in place, replace it whole,
    // clear it, or load one file many times: what replaces in place keeps the credit's share and
    // earns nothing more, a content replaced whole or deleted frees its share, and one message
    // adds no more than unitsPerByte for its bytes and each distinct file's, however often loaded.
    const osc_test::QuietLog quiet;
    const std::string label(1000, 'l');
    const std::string file = pathOf("named.txt");
    WriteBytes(file, "#" + std::string(10000, 'c') + "\n/snapshot/add " + std::string(4000, 'n') + "\n");
    enum class After
    {
        same,     ///< the credit as before
        freed,    ///< at most the share of the bytes left, and what the new content earns (a place)
        none,     ///< no credit
        capped    ///< at most unitsPerByte x (the packet's bytes and the file's once) more
    };
    const struct
    {
        std::string name;
        std::vector<OscBundle> setUp;
        OscBundle packet;
        int times;
        After after;
    } rows[] = {
        {"a message of 10,000 integers replaced in place 50 times",
         {packetOf({MessageOf("/snapshot/number", 1), MessageOf("/snapshot/1/message/number", 1)}),
          packetOf({withIntegers("/snapshot/1/message/1/foo", 10000, 7)})},
         packetOf({withIntegers("/snapshot/1/message/1/foo", 10000, 7)}), 49, After::same},
        {"a wildcard fill of 64 messages made again, then a smaller one",
         {packetOf({MessageOf("/snapshot/number", 1), MessageOf("/snapshot/1/message/number", 64)}),
          packetOf({withIntegers("/snapshot/1/message/*/foo", 8, 1)})},
         packetOf({withIntegers("/snapshot/1/message/*/foo", 8, 2), withIntegers("/snapshot/1/message/*/foo", 8, 3),
                   withIntegers("/snapshot/1/message/*/foo", 2, 4)}),
         1, After::same},
        {"a rename to a shorter name, then to names as long",
         {packetOf({MessageOf("/snapshot/number", 1), MessageOf("/snapshot/1/name", String("abcdefghij"))})},
         packetOf({MessageOf("/snapshot/1/name", String("klmno")), MessageOf("/snapshot/1/name", String("abcde"))}), 5,
         After::same},
        {"a content replaced whole by one place",
         {packetOf({MessageOf("/snapshot/number", 2), MessageOf("/snapshot/*/message/number", 100)}),
          packetOf({MessageOf("/snapshot/1/message/*/label", String(label))}),
          packetOf({MessageOf("/snapshot/2/message/*/label", String(label))})},
         packetOf({MessageOf("/snapshot/1/message/number", 1)}), 1, After::freed},
        {"the snapshots cleared",
         {packetOf({MessageOf("/snapshot/number", 2), MessageOf("/snapshot/*/message/number", 100)}),
          packetOf({MessageOf("/snapshot/1/message/*/label", String(label))})},
         packetOf({MessageOf("/snapshot/clear")}), 1, After::none},
        {"a file adding a named snapshot loaded 100 times by one message",
         {}, packetOf(std::vector<OscMessage>(100, MessageOf("/preset/load", String(file)))), 1, After::capped},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mixer mixer;
        kel::OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
        for (const OscBundle& packet : row.setUp)
            ASSERT_TRUE(send(mixer, packet).lines.empty());
        const unsigned long long before = snapshots.GetCredit();
        const unsigned long long heldBefore = snapshots.GetNumBytes();
        const unsigned long long firstBytes = snapshots.GetNumSnapshots() > 0 ? snapshots.GetSnapshot(0).GetContentBytes() : 0;
        for (int i = 0; i < row.times; ++i)
        {
            // Nothing refused ("file loaded" lines aside).
            for (const std::string& line : send(mixer, row.packet).lines)
                ASSERT_EQ(line.find("Reason: "), std::string::npos) << line.substr(0, 300);
        }
        const unsigned long long after = snapshots.GetCredit();
        switch (row.after)
        {
        case After::same: EXPECT_EQ(after, before); break;
        case After::freed:
            EXPECT_LE(static_cast<double>(after),
                      static_cast<double>(before) * static_cast<double>(heldBefore - firstBytes) / static_cast<double>(heldBefore)
                          + 4096.0);
            break;
        case After::none: EXPECT_EQ(after, 0u); break;
        case After::capped:
            // Every load was done.
            EXPECT_EQ(snapshots.GetNumSnapshots(), 100u);
            EXPECT_LE(after, before + OscWorkBudget::unitsPerByte
                                          * (OscWorkBudget::BytesOf(row.packet) + std::filesystem::file_size(file)));
            break;
        }
    }
}

TEST(OscWorkBudget, AWholeExportDrawsForTheArgumentsOfItsMessages)
{
    // 13,500 places of 23 integers made by small packets: written out whole, their arguments
    // take the export past what a small message may use; it is refused, nothing written.
    const osc_test::QuietLog quiet;
    const std::string file = pathOf("whole.txt");
    std::filesystem::remove_all(file);
    Mixer mixer;
    for (const OscBundle& packet : {packetOf({MessageOf("/snapshot/number", 1), MessageOf("/snapshot/1/message/number", 13500)}),
                                    packetOf({withIntegers("/snapshot/1/message/*/foo", 23, 1)})})
        ASSERT_TRUE(send(mixer, packet).lines.empty());
    for (const char* address : {"/snapshot/export", "/snapshot/1/export"})
    {
        SCOPED_TRACE(address);
        const std::vector<std::string> lines = send(mixer, packetOf({MessageOf(address, String(file))})).lines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(tooMuchWork + "exporting 1 snapshot"), std::string::npos) << lines[0];
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST(OscWorkBudget, TheBytesHeldAreThoseOfTheSnapshotsLeft)
{
    // After each message that frees or replaces state, the bytes the snapshots hold together are
    // the sum of each one's: what the bounds and the credit are judged on.
    const osc_test::QuietLog quiet;
    const std::vector<OscBundle> packets = {
        packetOf({MessageOf("/snapshot/number", 6), MessageOf("/snapshot/*/message/number", 20)}),
        packetOf({MessageOf("/snapshot/*/message/*/label", String(std::string(100, 'l')))}),
        packetOf({MessageOf("/snapshot/2/delete")}),
        packetOf({MessageOf("/snapshot/[4-5]/delete")}),
        packetOf({MessageOf("/snapshot/1/message/number", 3)}),
        packetOf({MessageOf("/snapshot/3/store")}),
        packetOf({MessageOf("/snapshot/6/name", String("a longer name than before"))}),
        packetOf({MessageOf("/snapshot/number", 1)}),
        packetOf({MessageOf("/snapshot/add", String("named"))}),
        packetOf({MessageOf("/snapshot/clear")}),
    };
    Mixer mixer;
    const kel::OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    for (size_t i = 0; i < packets.size(); ++i)
    {
        ASSERT_TRUE(send(mixer, packets[i]).lines.empty()) << i;
        unsigned long long sum = 0;
        for (unsigned long p = 0; p < snapshots.GetNumSnapshots(); ++p)
            sum += mixer.GetSnapshotManager().GetSnapshot(p).GetNumBytes();
        EXPECT_EQ(snapshots.GetNumBytes(), sum) << i;
    }
}

TEST(OscWorkBudget, AWildcardRecallIsCheckedWholeBeforeTheFirstRecall)
{
    // Two snapshots of 60,000 "/gain" made by small packets (each half of a snapshot filled by
    // one): each recall fits a small message's budget, both together do not, and none is
    // replayed.
    const osc_test::QuietLog quiet;
    Mixer mixer;
    mixer.ProcessMessage(MessageOf("/gain", 0.125f), 0);
    ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/number", 2)})).lines.empty());
    ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/*/message/number", 60000)})).lines.empty());
    for (const char* half : {"[1-30000]", "[30001-60000]"})
    {
        ASSERT_TRUE(send(mixer, packetOf({MessageOf(("/snapshot/1/message/" + std::string(half) + "/gain").c_str(), 0.5f)}))
                        .lines.empty());
        ASSERT_TRUE(send(mixer, packetOf({MessageOf(("/snapshot/2/message/" + std::string(half) + "/gain").c_str(), 0.75f)}))
                        .lines.empty());
    }
    const std::vector<std::string> lines = send(mixer, packetOf({MessageOf("/snapshot/*/recall")})).lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(tooMuchWork + "recalling 2 snapshots needs "), std::string::npos) << lines[0];
    EXPECT_EQ(mixer.gain, 0.125f);
    ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/2/recall")})).lines.empty());
    EXPECT_EQ(mixer.gain, 0.75f);
}

TEST(OscWorkBudget, NestedBundlesWeighAsTheirMessages)
{
    // A bundle kept (queued, copied to replay) weighs at least what its messages do flat, at any
    // depth.
    const OscMessage message = withIntegers("/x", 100, 1);
    for (const int depth : {1, 2, 5})
    {
        SCOPED_TRACE(depth);
        OscBundle bundle = packetOf({message, message});
        for (int d = 0; d < depth; ++d)
        {
            OscBundle outer;
            outer.Add(bundle);
            outer.Add(message);
            bundle = outer;
        }
        const OscBundle flat = bundle.Flattened();
        EXPECT_GE(OscWorkBudget::HeldUnitsOf(bundle), OscWorkBudget::HeldUnitsOf(flat));
        EXPECT_EQ(OscWorkBudget::HeldUnitsOf(flat), flat.GetNumElements() * OscWorkBudget::HeldUnitsOf(message));
    }
}

TEST(OscWorkBudget, AWildcardExportWritesUpTo1000FilesPerMessage)
{
    // Every snapshot the pattern addresses is written, up to 1,000 files for one message (all the
    // exports of a packet together): beyond, the message is refused before any file is written.
    const osc_test::QuietLog quiet;
    const std::string folder = pathOf("files");
    const struct
    {
        int snapshots;
        std::vector<std::string> exports;
        /** The files written, and the one line's start ("" for none). */
        int written;
        std::string line;
    } rows[] = {
        {200, {"/snapshot/*/export"}, 200, ""},
        {1001, {"/snapshot/*/export"}, 0, "2:when processing \"/snapshot/*/export "},
        {999, {"/snapshot/*/export", "/snapshot/export"}, 1000, ""},
        {1000, {"/snapshot/1/export/content", "/snapshot/*/export"}, 1, "2:when processing \"/snapshot/*/export "},
        {1000, {"/snapshot/[1-600]/export", "/snapshot/[1-401]/export/content"}, 600,
         "2:when processing \"/snapshot/[1-401]/export/content "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.snapshots) + " " + row.exports.back());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Mixer mixer;
        ASSERT_TRUE(send(mixer, packetOf({MessageOf("/snapshot/number", row.snapshots)})).lines.empty());
        std::vector<OscMessage> messages;
        for (size_t e = 0; e < row.exports.size(); ++e)
            messages.push_back(MessageOf(row.exports[e].c_str(), String(folder + "/f" + std::to_string(e))));
        const std::vector<std::string> lines = send(mixer, packetOf(messages)).lines;
        int saved = 0;
        std::vector<std::string> errors;
        for (const std::string& line : lines)
        {
            if (line.find("file saved: ") != std::string::npos)
                ++saved;
            else
                errors.push_back(line);
        }
        // Each earlier file of a name went to the Trash: the files saved are those posted.
        EXPECT_EQ(saved, row.written);
        if (row.line.empty())
        {
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
        else
        {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(startsWith(errors[0], row.line)) << errors[0];
            EXPECT_NE(errors[0].find("Reason: too many files for one message: "), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(" (at most 1000)"), std::string::npos) << errors[0];
        }
    }
}

TEST(OscWorkBudget, PresetSavesCountWithTheFilesOfOneMessage)
{
    // A packet of 1,001 "/preset/save" of distinct names: 1,000 files are written, the last is
    // refused; in the rows of an import, the check refuses them all before any is written.
    const osc_test::QuietLog quiet;
    const std::string folder = pathOf("saves");
    const auto name = [&](int i) { return folder + "/p" + std::to_string(i) + ".txt"; };
    std::vector<OscMessage> saves;
    std::string rows;
    for (int i = 0; i < 1001; ++i)
    {
        saves.push_back(MessageOf("/preset/save", String(name(i))));
        rows += "/preset/save " + name(i) + "\n";
    }
    for (const bool imported : {false, true})
    {
        SCOPED_TRACE(imported ? "imported" : "in a packet");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string file = pathOf("saves.txt");
        WriteBytes(file, rows);
        Mixer mixer;
        const std::vector<std::string> lines =
            send(mixer, imported ? packetOf({MessageOf("/preset/import", String(file))}) : packetOf(saves)).lines;
        int written = 0;
        for (int i = 0; i < 1001; ++i)
            written += fileExists(name(i)) ? 1 : 0;
        EXPECT_EQ(written, imported ? 0 : 1000);
        EXPECT_FALSE(fileExists(name(1000)));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("Reason: too many files for one message: 1001 (at most 1000)"), std::string::npos)
            << lines.back();
    }
}
