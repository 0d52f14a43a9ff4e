#include "AllocationCount.h"
#include "OscInterfaceTestSupport.h"
#include "OscRecallFanOut.h"

#include "files/KelSpecialLocation.h"
#include "utils/KelSystemClipboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kel::File;
using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscMessage;
using kel::OscSnapshotManager;
using kel::String;
using osc_test::ConsoleJournal;
using osc_test::Describe;
using osc_test::FailureOf;
using osc_test::MessageOf;
using osc_test::Mixer;

namespace
{
/** Counts SnapshotChanged calls. */
struct Changes : OscSnapshotManager::Listener
{
    int count = 0;
    void SnapshotChanged(kel::OscInterface&) override { ++count; }
};

std::vector<unsigned int> indicesOf(const OscSnapshotManager& manager)
{
    return manager.GetIndices().GetItems();
}

std::vector<std::string> namesOf(const OscSnapshotManager& manager)
{
    std::vector<std::string> names;
    for (unsigned long i = 0; i < manager.GetNumSnapshots(); ++i)
        names.push_back(manager.GetSnapshotTitle(i).GetStdString());
    return names;
}

std::string pathOf(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/snapshots/" + name;
}
} // namespace

TEST(OscSnapshot, IndicesAreTheSmallestFreeOnes)
{
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    Changes changes;
    snapshots.AddListener(&changes);
    snapshots.AddListener(&changes);
    snapshots.AddListener(nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/add"), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(namesOf(snapshots), (std::vector<std::string>{"untitled 1", "untitled 2", "untitled 3"}));
    EXPECT_EQ(changes.count, 3);

    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/2/delete"), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 3}));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/add", String("named")), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 3, 2}));
    EXPECT_EQ(namesOf(snapshots), (std::vector<std::string>{"untitled 1", "untitled 3", "named"}));
    EXPECT_EQ(changes.count, 6); // the delete, and the add with a name twice

    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 1), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1}));
    EXPECT_EQ(changes.count, 7);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 3.0f), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(changes.count, 9);
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/number", -1), 0));

    snapshots.RemoveListener(&changes);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/clear"), 0));
    EXPECT_EQ(snapshots.GetNumSnapshots(), 0u);
    EXPECT_EQ(changes.count, 9);
}

TEST(OscSnapshot, IndicesMessageChangesOnlyThePositionsItHasValuesFor)
{
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    snapshots.setNumSnapshots(3);
    Changes changes;
    snapshots.AddListener(&changes);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/indices", 7, 9), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{7, 9, 3}));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/indices"), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/indices", String("x")), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{7, 9, 3}));
    EXPECT_EQ(changes.count, 0);
    // A new snapshot takes the smallest free index.
    snapshots.AddNewSnapshot(false);
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{7, 9, 3, 1}));

    // "/snapshot/*" without arguments clears, adds one, and leaves the index alone.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/*"), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1}));
}

TEST(OscSnapshot, StoreRecallAndRename)
{
    Mixer mixer;
    mixer.gain = 0.25f;
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    mixer.gain = 0.5f;
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    mixer.gain = 0.75f;
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/2/store"), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/name", String("low")), 0));
    EXPECT_EQ(mixer.GetSnapshotManager().GetSnapshotTitle(0), "low");

    mixer.journal.clear();
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/recall"), 0));
    EXPECT_EQ(mixer.gain, 0.25f);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/*/load"), 0));
    EXPECT_EQ(mixer.gain, 0.75f);
    EXPECT_EQ(mixer.journal.size(), 12u); // three replays of four messages

    mixer.GetSnapshotManager().RecallSnaphot(0);
    EXPECT_EQ(mixer.gain, 0.25f);
    mixer.gain = 0.0f;
    mixer.GetSnapshotManager().StoreSnaphot(0);
    EXPECT_EQ(Describe(mixer.GetSnapshotManager().GetSnapshotContent(0)).substr(0, 18), "[1] </gain 0 :f> <");

    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/*/delete"), 0));
    EXPECT_EQ(mixer.GetSnapshotManager().GetNumSnapshots(), 0u);
}

TEST(OscSnapshot, MissingSnapshotsRaiseTheIndexErrors)
{
    Mixer mixer;
    const osc_test::QuietLog quiet;
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/snapshot/3/recall"), 0); }).message,
              "invalid snapshot index \"3\" ?");
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/snapshot/*/recall"), 0); }).message,
              "there is no snapshot");
    mixer.GetSnapshotManager().setNumSnapshots(2);
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/snapshot/7/recall"), 0); }).line, 216u);
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/foo/recall"), 0));
    // With the console: the error goes through the bundle's report.
    ConsoleJournal console(mixer);
    OscBundle bundle;
    bundle.Add(MessageOf("/snapshot/9/name", String("x")));
    EXPECT_FALSE(mixer.processBundle(bundle, 0));
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "2:when processing \"/snapshot/9/name \"x\"\". Reason: invalid snapshot index \"9\" ?"}));
}

TEST(OscSnapshot, ExportForm)
{
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    snapshots.setNumSnapshots(3);
    snapshots.RemoveSnapshot(0);
    snapshots.RemoveSnapshot(0);
    ASSERT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{3}));
    snapshots.SetSnapshotTitle(0, String("a"));
    mixer.ProcessMessage(MessageOf("/snapshot/3/message/number", 2), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/3/message/1/gain", 0.5f), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/3/message/2/mute", false), 0);
    EXPECT_EQ(Describe(snapshots.GetAsOscBundle()),
              "[1] </snapshot/number 1 :h> </snapshot/indices 3 :i> </snapshot/3/name \"a\" :s> "
              "</snapshot/3/message/number 2 :h> </snapshot/3/message/1/gain 0.5 :f> "
              "</snapshot/3/message/2/mute 0 :F>");

    // Rows past the content's count, or of a content message without words, change nothing.
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/3/message/3/gain", 1.0f), 0));
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/3/message/1"), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/3/message/number", 0), 0));
    EXPECT_TRUE(snapshots.GetSnapshotContent(0).IsEmpty());

    const osc_test::QuietLog quiet;
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/3/copytoclipboard", String(";")), 0));
}

TEST(OscSnapshot, ExportThenImportReproducesTheSnapshots)
{
    for (const char* name : {"all.txt", "all.coll", "all.osc"})
    {
        Mixer source;
        ConsoleJournal console(source);
        source.gain = 0.25f;
        source.label = "first";
        source.ProcessMessage(MessageOf("/snapshot/add", String("one")), 0);
        source.ProcessMessage(MessageOf("/snapshot/add", String("two")), 0);
        source.ProcessMessage(MessageOf("/snapshot/1/delete"), 0);
        source.gain = 0.5f;
        source.ProcessMessage(MessageOf("/snapshot/add", String("three")), 0);
        ASSERT_EQ(indicesOf(source.GetSnapshotManager()), (std::vector<unsigned int>{2, 1}));

        const std::string path = pathOf(name);
        File(String(path.c_str())).CreateDirectoryFor();
        EXPECT_TRUE(source.ProcessMessage(MessageOf("/snapshot/export", String(path.c_str())), 0));
        EXPECT_EQ(console.lines, (std::vector<std::string>{"0:file saved: \"" + path + "\""}));

        // Snapshots present before the import are overwritten in position order.
        Mixer target;
        target.GetSnapshotManager().setNumSnapshots(3);
        EXPECT_TRUE(target.ProcessMessage(MessageOf("/snapshot/import", String(path.c_str())), 0)) << name;
        EXPECT_EQ(indicesOf(target.GetSnapshotManager()), (std::vector<unsigned int>{2, 1})) << name;
        EXPECT_EQ(namesOf(target.GetSnapshotManager()), (std::vector<std::string>{"two", "three"}));
        const std::string contentKinds = std::string(name) == "all.osc" ? ":f> </mute 0 :F> </label \"first\" :s> </count 0 :i>"
                                                                        : ":f> </mute 0 :i> </label \"first\" :s> </count 0 :i>";
        EXPECT_EQ(Describe(target.GetSnapshotManager().GetSnapshotContent(0)), "[1] </gain 0.25 " + contentKinds) << name;
        target.ProcessMessage(MessageOf("/snapshot/1/recall"), 0);
        EXPECT_EQ(target.gain, 0.5f);
    }

    // A bare name is exported into the presets folder, and found there again.
    Mixer source;
    source.ProcessMessage(MessageOf("/snapshot/add"), 0);
    EXPECT_TRUE(source.ProcessMessage(MessageOf("/snapshot/export", String("bare")), 0));
    const std::string presets =
        File::GetSpecialLocation(kel::SpecialLocation::VornPresets).GetFullPathName().GetStdString();
    EXPECT_TRUE(File(String((presets + "/bare.txt").c_str())).ExistsAsFile());
    Mixer target;
    EXPECT_TRUE(target.ProcessMessage(MessageOf("/snapshot/import", String("bare")), 0));
    EXPECT_EQ(target.GetSnapshotManager().GetNumSnapshots(), 1u);
}

TEST(OscSnapshot, OneSnapshotExports)
{
    Mixer mixer;
    ConsoleJournal console(mixer);
    mixer.gain = 0.5f;
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    const std::string one = pathOf("one.coll");
    const std::string content = pathOf("content.txt");
    File(String(one.c_str())).CreateDirectoryFor();
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/export", String(one.c_str())), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/export/content", String(content.c_str())), 0));
    EXPECT_EQ(kel_test::ReadFileBytes(one),
              "1, /snapshot/1/name \"untitled 1\";\n2, /snapshot/1/message/number 4;\n"
              "3, /snapshot/1/message/1/gain 0.5;\n4, /snapshot/1/message/2/mute 0;\n"
              "5, /snapshot/1/message/3/label \"\";\n6, /snapshot/1/message/4/count 0;\n");
    EXPECT_EQ(Describe(OscBundle::CreateFromTextFile(File(String(content.c_str())))),
              "[1] </gain 0.5 :f> </mute 0 :i> </label \"\" :s> </count 0 :i>");
    EXPECT_EQ(console.lines.size(), 2u);
}

/** Every export posts the name of the file it wrote: ".txt" added to a name without extension. */
TEST(OscSnapshot, ExportsPostTheFileWritten)
{
    Mixer mixer;
    ConsoleJournal console(mixer);
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    const std::string home = kel_test::TemporaryFolder();
    const struct
    {
        const char* address;
        const char* name;
        std::string written;
    } rows[] = {{"/snapshot/export", "~/all", home + "/all.txt"},
                {"/snapshot/1/export", "\"~/one\"", home + "/one.txt"},
                {"/snapshot/1/export/content", "~/content", home + "/content.txt"},
                {"/snapshot/export", "~/all.coll", home + "/all.coll"}};
    for (const auto& row : rows)
    {
        console.lines.clear();
        EXPECT_TRUE(mixer.ProcessMessage(MessageOf(row.address, String(row.name)), 0)) << row.name;
        EXPECT_EQ(console.lines, (std::vector<std::string>{"0:file saved: \"" + row.written + "\""}));
        EXPECT_TRUE(File(String(row.written.c_str())).ExistsAsFile()) << row.written;
    }
}

TEST(OscSnapshot, InterpolationSendsOnlyWhatDiffers)
{
    Mixer mixer;
    mixer.gain = 0.0f;
    mixer.label = "a";
    mixer.ProcessMessage(MessageOf("/snapshot/add", String("from")), 0);
    mixer.gain = 1.0f;
    mixer.label = "b";
    mixer.ProcessMessage(MessageOf("/snapshot/add", String("to")), 0);

    const struct
    {
        OscMessage message;
        float gain;
        const char* label;
    } rows[] = {
        {MessageOf("/snapshot/interpolate", 1, 2, 50.0f), 0.5f, "a"},
        {MessageOf("/snapshot/interpolate", 1, 2, 150.0f), 1.0f, "b"},
        {MessageOf("/snapshot/interpolate", 1, 2, -20), 0.0f, "a"},
        {MessageOf("/snapshot/interpolate", String("from"), String("to"), 75), 0.75f, "b"},
        {MessageOf("/snapshot/interpolate", 2, 1, std::numeric_limits<float>::quiet_NaN()), 1.0f, "b"},
    };
    for (const auto& row : rows)
    {
        mixer.journal.clear();
        EXPECT_TRUE(mixer.ProcessMessage(row.message, 0)) << row.message.ToString();
        EXPECT_EQ(mixer.gain, row.gain) << row.message.ToString();
        EXPECT_EQ(mixer.label, row.label) << row.message.ToString();
        // Only the gain and the label differ.
        EXPECT_EQ(mixer.journal.size(), 2u) << row.message.ToString();
    }

    const osc_test::QuietLog quiet;
    const auto byName = FailureOf([&] {
        mixer.ProcessMessage(MessageOf("/snapshot/interpolate", String("from"), String("nope"), 5), 0);
    });
    EXPECT_EQ(byName.message, "invalid snapshot name : \"nope\"");
    EXPECT_EQ(byName.line, 541u);
    EXPECT_EQ(FailureOf([&] { mixer.GetSnapshotManager().Interpolate(String("x"), String("to"), 5); }).line, 534u);
    const auto byIndex = FailureOf([&] { mixer.GetSnapshotManager().Interpolate(9ul, 1ul, 5); });
    EXPECT_EQ(byIndex.message, "invalid snapshot index : 9");
    EXPECT_EQ(byIndex.unit, "KelOscSnapshotManager");
    EXPECT_EQ(byIndex.line, 557u);
    EXPECT_EQ(FailureOf([&] { mixer.GetSnapshotManager().Interpolate(1ul, 9ul, 5); }).line, 563u);
}

TEST(OscSnapshot, SnapshotRecallingItselfStopsAtSixteenLevels)
{
    Mixer mixer;
    ConsoleJournal console(mixer);
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/1/message/number", 1), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/1/message/1/snapshot/1/recall"), 0);
    const osc_test::QuietLog quiet;
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/recall"), 0));
    ASSERT_FALSE(console.lines.empty());
    EXPECT_NE(console.lines.front().find("more than 16 levels deep"), std::string::npos) << console.lines.front();
}

TEST(OscSnapshot, ReplaysOfOneMessageStopAtTheirTotalBound)
{
    // Snapshot 1 recalls snapshot 2 101 times, which recalls snapshot 3 101 times: 10,302
    // replays within the first, under the depth bound. The 10,001st is refused and stops them
    // all, once.
    Mixer mixer;
    ConsoleJournal console(mixer);
    osc_test::MakeRecallFanOut(mixer);

    const osc_test::QuietLog quiet;
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/recall"), 0));
    // 98 * (1 + 101) replays within snapshot 1's, then snapshot 2 and three times snapshot 3: 10,000.
    EXPECT_EQ(mixer.journal.size(), 98u * 101u + 3u);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "2:when processing \"/snapshot/2/recall\". Reason: presets and snapshots replayed "
                                "more than 10000 times for one message");

    // The next message counts from 0 again.
    mixer.journal.clear();
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/3/recall"), 0));
    EXPECT_EQ(mixer.journal.size(), 1u);
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST(OscSnapshot, CountsAboveTheirBoundsAreRefusedAndChangeNothing)
{
    // Were a bound gone, the allocation failure would end the test at once.
    const kel_test::MemoryCap cap(128u * 1024 * 1024);
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/1/name", String("kept")), 0);
    const std::string before = snapshots.GetAsOscBundle().ToString(String::NewLine()).GetStdString();
    const struct
    {
        kel::OscMessage message;
        const char* error;
        unsigned long line;
    } rows[] = {
        {MessageOf("/snapshot/number", 10001), "too many snapshots: 10001 (at most 10000)", 262},
        {MessageOf("/snapshot/number", 4294967295LL), "too many snapshots: 4294967295 (at most 10000)", 262},
        // Counts of 2^32 and above are checked as given, not as their low 32 bits (0 and 5).
        {MessageOf("/snapshot/number", 4294967296LL), "too many snapshots: 4294967296 (at most 10000)", 262},
        {MessageOf("/snapshot/number", 4294967301LL), "too many snapshots: 4294967301 (at most 10000)", 262},
        {MessageOf("/snapshot/number", 1e10f), "too many snapshots: 10000000000 (at most 10000)", 262},
        {MessageOf("/snapshot/1/message/number", 500001),
         "too many messages for a snapshot: 500001 (at most 500000, the snapshots hold at most 500000 messages "
         "together)",
         118},
        {MessageOf("/snapshot/1/message/number", 4294967296LL),
         "too many messages for a snapshot: 4294967296 (at most 500000, the snapshots hold at most 500000 messages "
         "together)",
         118},
    };
    const osc_test::QuietLog quiet;
    for (const auto& row : rows)
    {
        const auto failure = FailureOf([&] { mixer.ProcessMessage(row.message, 0); });
        EXPECT_EQ(failure.message, row.error);
        EXPECT_EQ(failure.unit, "KelOscSnapshotManager");
        EXPECT_EQ(failure.line, row.line);
        EXPECT_EQ(snapshots.GetAsOscBundle().ToString(String::NewLine()).GetStdString(), before);
    }

    // The bounds themselves are accepted.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 10000), 0));
    ASSERT_EQ(snapshots.GetNumSnapshots(), 10000u);
    EXPECT_EQ(snapshots.GetIndices()[9999], 10000u);
    EXPECT_EQ(snapshots.GetSnapshotTitle(9999).GetStdString(), "untitled 10000");
}

TEST(OscSnapshot, NumberAddsWhatRepeatedAddsWouldOneNotificationEach)
{
    // Indices set by "/snapshot/indices" (gaps, repeats, beyond the count) and the snapshots
    // "/snapshot/number" then adds, compared with AddNewSnapshot(false) called once per snapshot.
    const struct
    {
        std::vector<int> indices;
        unsigned int number;
    } rows[] = {
        {{2, 5}, 6}, {{7, 7}, 4}, {{1, 2, 3}, 5}, {{100000}, 3}, {{3, 1}, 2}, {{}, 4},
    };
    for (const auto& row : rows)
    {
        Mixer bulk;
        Mixer oneByOne;
        for (Mixer* mixer : {&bulk, &oneByOne})
        {
            mixer->GetSnapshotManager().setNumSnapshots(static_cast<unsigned int>(row.indices.size()));
            OscMessage indices{OscAddressPattern("/snapshot/indices")};
            for (int index : row.indices)
                indices.Add(index);
            mixer->ProcessMessage(indices, 0);
        }
        Changes changes;
        bulk.GetSnapshotManager().AddListener(&changes);
        EXPECT_TRUE(bulk.ProcessMessage(MessageOf("/snapshot/number", static_cast<int>(row.number)), 0));
        while (oneByOne.GetSnapshotManager().GetNumSnapshots() < row.number)
            oneByOne.GetSnapshotManager().AddNewSnapshot(false);
        EXPECT_EQ(indicesOf(bulk.GetSnapshotManager()), indicesOf(oneByOne.GetSnapshotManager()));
        EXPECT_EQ(namesOf(bulk.GetSnapshotManager()), namesOf(oneByOne.GetSnapshotManager()));
        EXPECT_EQ(changes.count, static_cast<int>(row.number - row.indices.size()));
    }
}

TEST(OscSnapshot, Documentation)
{
    Mixer mixer;
    const kel::OscDocumentation doc = mixer.GetSnapshotManager().GetOscDocumentation();
    ASSERT_EQ(doc.GetNumEntries(), 15u);
    EXPECT_EQ(doc.GetEntry(0).ToString(), "/snapshot/clear : delete all the snapshots currently in memory");
    EXPECT_EQ(doc.GetEntry(6).ToString(), "/snapshot/interpolate [int][int][number] : interpolate between the i-th and j-th snapshots");
    EXPECT_EQ(doc.GetEntry(7).types, "[string][string][number]");
    EXPECT_EQ(doc.GetEntry(14).ToString(), "/snapshot/import [string] : import all snapshots from file");
    EXPECT_EQ(doc.GetEntry(14).shortDescription, "import all snapshots from file");
    EXPECT_EQ(doc.GetEntry(12).GetPattenAsString(), "/snapshot/[index]/export/content");
}

TEST(OscSnapshot, SnapshotsHoldABoundedNumberOfMessagesTogether)
{
    // A preset asking for 30 snapshots of 100,000 messages: 500,000 are made in all, the sixth
    // snapshot's count is refused, and what was made stays.
    const std::string sizes = pathOf("sizes.txt");
    osc_test::WriteBytes(sizes, "/snapshot/number 30\n/snapshot/*/message/number 100000\n");
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    const osc_test::QuietLog quiet;
    const std::string tooMany = "too many messages for a snapshot: ";
    const std::string together = ", the snapshots hold at most 500000 messages together)";
    EXPECT_EQ(osc_test::LinesOf(mixer, MessageOf("/preset/import", String(sizes.c_str()))),
              (std::vector<std::string>{
                  "2:when processing \"/snapshot/*/message/number 100000\". Reason: " + tooMany + "100000 (at most 0"
                      + together,
                  "2:when processing \"/preset/import \"" + sizes + "\"\". Reason: not every message of \"" + sizes
                      + "\" was handled"}));
    EXPECT_EQ(snapshots.GetNumSnapshots(), 30u);
    EXPECT_EQ(snapshots.GetNumMessages(), 500000u);
    EXPECT_EQ(snapshots.GetSnapshotContent(4).GetNumElements(), 100000u);
    EXPECT_EQ(snapshots.GetSnapshotContent(5).GetNumElements(), 0u);

    // Recalling them all, from a preset or in one message: 1,000 console lines, then the one
    // error that stops the replay.
    const std::string recall = pathOf("recall.txt");
    osc_test::WriteBytes(recall, "/snapshot/*/recall\n");
    const std::string stopped = "Reason: presets and snapshots replayed for one message posted more than 1000 console lines";
    for (const OscMessage& message : {MessageOf("/preset/import", String(recall.c_str())), MessageOf("/snapshot/*/recall")})
    {
        const std::vector<std::string> lines = osc_test::LinesOf(mixer, message);
        ASSERT_EQ(lines.size(), 1001u);
        EXPECT_EQ(lines[999], "2:when processing \"/\". Reason: unsupported message ?");
        EXPECT_EQ(lines[1000], "2:when processing \"/snapshot/*/recall\". " + stopped);
    }

    // Storing or adding more is refused too, until room is made.
    const struct
    {
        std::function<void()> action;
        unsigned long line;
    } refusals[] = {
        {[&] { mixer.ProcessMessage(MessageOf("/snapshot/6/store"), 0); }, 184},
        {[&] { mixer.ProcessMessage(MessageOf("/snapshot/add"), 0); }, 359},
        {[&] { snapshots.StoreSnaphot(5); }, 433},
    };
    for (const auto& refusal : refusals)
    {
        const auto failure = FailureOf(refusal.action);
        EXPECT_EQ(failure.message, tooMany + "4 (at most 0" + together);
        EXPECT_EQ(failure.line, refusal.line);
        EXPECT_EQ(snapshots.GetNumSnapshots(), 30u);
        EXPECT_EQ(snapshots.GetNumMessages(), 500000u);
    }
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/message/number", 0), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/6/store"), 0));
    EXPECT_EQ(snapshots.GetNumMessages(), 400004u);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/2/delete"), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 4), 0));
    EXPECT_EQ(snapshots.GetNumMessages(), 300000u);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/clear"), 0));
    EXPECT_EQ(snapshots.GetNumMessages(), 0u);
}

TEST(OscSnapshot, MessagesReachTheSnapshotsAndPlacesTheirWordsName)
{
    // Indices 1, 10, 2, 10: a number word names the snapshots of that index (its text exactly),
    // a word with wildcards every snapshot it matches; the same for the places of "/message".
    const struct
    {
        const char* address;
        std::vector<std::string> named;
    } rows[] = {
        {"/snapshot/10/name", {"untitled 1", "x", "untitled 3", "x"}},
        {"/snapshot/010/name", {"untitled 1", "untitled 2", "untitled 3", "untitled 4"}},
        {"/snapshot/{10,2}/name", {"untitled 1", "x", "x", "x"}},
        {"/snapshot/[1-2]/name", {"x", "untitled 2", "x", "untitled 4"}},
        {"/snapshot/4294967306/name", {"untitled 1", "untitled 2", "untitled 3", "untitled 4"}},
        {"/snapshot/2/name", {"untitled 1", "untitled 2", "x", "untitled 4"}},
    };
    for (const auto& row : rows)
    {
        Mixer mixer;
        mixer.GetSnapshotManager().setNumSnapshots(4);
        mixer.ProcessMessage(MessageOf("/snapshot/indices", 1, 10, 2, 10), 0);
        const osc_test::QuietLog quiet;
        try
        {
            mixer.ProcessMessage(MessageOf(row.address, String("x")), 0);
        }
        catch (const kel::Exception&)
        {
        }
        EXPECT_EQ(namesOf(mixer.GetSnapshotManager()), row.named) << row.address;
    }

    Mixer mixer;
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/1/message/number", 3), 0);
    for (const char* address : {"/snapshot/1/message/3/gain", "/snapshot/1/message/03/label", "/snapshot/1/message/4/label",
                                "/snapshot/1/message/[1-2]/count", "/snapshot/1/message/0/label"})
        mixer.ProcessMessage(MessageOf(address, 5), 0);
    EXPECT_EQ(Describe(mixer.GetSnapshotManager().GetSnapshotContent(0)), "[1] </count 5 :i> </count 5 :i> </gain 5 :i>");
}
