/*
 * Tests a mixer's snapshots mostly through the OSC messages a user would send, and in places
 * through direct calls on OscSnapshotManager. Each test builds its own Mixer, drives it, and then
 * reads the state back with indicesOf, namesOf or Describe. A snapshot has a position in the list,
 * which the direct calls take, and an index, which the addresses name; many tests make the two
 * differ on purpose. Refusals are checked by exact text, often with the failure's line field as
 * well, and by showing that nothing changed. Files go under the temporary folder, and a test that
 * imports writes its file first.
 */
#include "AllocationCount.h"
#include "OscInterfaceTestSupport.h"
#include "OscRecallFanOut.h"

#include "files/KelSpecialLocation.h"
#include "utils/KelSystemClipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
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
    // Starts at 0 and is not reset by the tests, so each expected count is the running total since
    // the listener was added.
    int count = 0;
    void SnapshotChanged(kel::OscInterface&) override { ++count; }
};

// Gives the indices in position order, not sorted: after a delete and an add the result can be {1,
// 3, 2}.
std::vector<unsigned int> indicesOf(const OscSnapshotManager& manager)
{
    return manager.GetIndices().GetItems();
}

std::vector<std::string> namesOf(const OscSnapshotManager& manager)
{
    // Built by position, so entry k here and entry k of indicesOf belong to the same snapshot.
    std::vector<std::string> names;
    for (unsigned long i = 0; i < manager.GetNumSnapshots(); ++i)
        names.push_back(manager.GetSnapshotTitle(i).GetStdString());
    return names;
}

// Only builds the string. A test that exports to such a path calls CreateDirectoryFor on it first,
// so that the folder exists.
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
    // The second registration of the same listener and the null one must have no effect: three
    // adds below give a count of 3, not 6.
    snapshots.AddListener(&changes);
    snapshots.AddListener(nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/add"), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(namesOf(snapshots), (std::vector<std::string>{"untitled 1", "untitled 2", "untitled 3"}));
    EXPECT_EQ(changes.count, 3);

    // The address names index 2, which leaves a gap between 1 and 3 for the next add to fill.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/2/delete"), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 3}));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/add", String("named")), 0));
    // The new snapshot goes to the end of the list but takes the freed index, so position 2 now
    // holds index 2 after index 3.
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 3, 2}));
    EXPECT_EQ(namesOf(snapshots), (std::vector<std::string>{"untitled 1", "untitled 3", "named"}));
    EXPECT_EQ(changes.count, 6); // the delete, and the add with a name twice

    // Shrinking drops snapshots from the end of the list: of the indices 1, 3, 2 only the first
    // position survives. Two snapshots go, with one notification.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 1), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1}));
    EXPECT_EQ(changes.count, 7);
    // Snapshots added by one message are told of once.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 3.0f), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(changes.count, 8);
    // A negative count is turned down by the return value, unlike a count above the bound, which
    // raises an error.
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/number", -1), 0));

    // A message that names or deletes several snapshots tells of them once.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/*/name", String("all")), 0));
    EXPECT_EQ(changes.count, 9);
    // The bracket pattern matches the indices 2 and 3 in one message, so two deletions add just 1
    // to the count.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/[2-3]/delete"), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{1}));
    EXPECT_EQ(changes.count, 10);

    // One removal is enough although the listener was added twice. The clear that follows empties
    // the list while the count stays at 10.
    snapshots.RemoveListener(&changes);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/clear"), 0));
    EXPECT_EQ(snapshots.GetNumSnapshots(), 0u);
    EXPECT_EQ(changes.count, 10);
}

// Two values for three snapshots replace the first two indices and leave the third at 3. Listeners
// are not told of index changes, so the count stays 0 through all three messages.
TEST(OscSnapshot, IndicesMessageChangesOnlyThePositionsItHasValuesFor)
{
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    snapshots.setNumSnapshots(3);
    Changes changes;
    snapshots.AddListener(&changes);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/indices", 7, 9), 0));
    EXPECT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{7, 9, 3}));
    // No argument, or one that is not a number, still counts as handled: the return value is true
    // while the indices stay as they were.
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

// An add captures the mixer's values at that moment, so the order of assignments and messages
// matters. Snapshot 1 holds gain 0.25; snapshot 2 first holds 0.5 and is then overwritten with
// 0.75 by the store.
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

    // Emptied here so that the size checked below counts only what the recalls replay.
    mixer.journal.clear();
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/recall"), 0));
    EXPECT_EQ(mixer.gain, 0.25f);
    // The wildcard replays both snapshots in list order, so the last one wins: the gain passes
    // through 0.25 and ends at 0.75.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/*/load"), 0));
    EXPECT_EQ(mixer.gain, 0.75f);
    EXPECT_EQ(mixer.journal.size(), 12u); // three replays of four messages

    // The direct calls take a position from 0, while the messages above take an index from 1; both
    // mean the first snapshot here.
    mixer.GetSnapshotManager().RecallSnaphot(0);
    EXPECT_EQ(mixer.gain, 0.25f);
    mixer.gain = 0.0f;
    mixer.GetSnapshotManager().StoreSnaphot(0);
    // The first 18 characters cover the bundle's time tag, the whole gain message and the start of
    // the next one, so the check does not depend on the other parameters.
    EXPECT_EQ(Describe(mixer.GetSnapshotManager().GetSnapshotContent(0)).substr(0, 18), "[1] </gain 0 :f> <");

    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/*/delete"), 0));
    EXPECT_EQ(mixer.GetSnapshotManager().GetNumSnapshots(), 0u);
}

TEST(OscSnapshot, MissingSnapshotsRaiseTheIndexErrors)
{
    Mixer mixer;
    const osc_test::QuietLog quiet;
    // A number that matches no snapshot is quoted in the error. A wildcard over an empty list has
    // no number to quote and gets a text of its own.
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/snapshot/3/recall"), 0); }).message,
              "invalid snapshot index \"3\" ?");
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/snapshot/*/recall"), 0); }).message,
              "there is no snapshot");
    // With two snapshots present, index 7 is a plain failed lookup and not the case of an empty
    // list.
    mixer.GetSnapshotManager().setNumSnapshots(2);
    // The failure's line field is part of the expected result here and in later tests, so a throw
    // that reports another number fails the test even if its text is unchanged.
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/snapshot/7/recall"), 0); }).line, 216u);
    // A word that is neither a number nor a pattern is not an index at all: the message is
    // reported as unhandled, with no error raised.
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/foo/recall"), 0));
    // With the console: the error goes through the bundle's report.
    ConsoleJournal console(mixer);
    // With a console attached, the error does not leave processBundle: it becomes one line
    // starting with "2:", and the return value turns false. Lines about saved files start with
    // "0:" instead.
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
    // Removing position 0 twice shifts the rest down each time, leaving the snapshot of index 3 at
    // position 0. The addresses below then need the 3, so an export that wrote positions would
    // show.
    snapshots.RemoveSnapshot(0);
    snapshots.RemoveSnapshot(0);
    ASSERT_EQ(indicesOf(snapshots), (std::vector<unsigned int>{3}));
    snapshots.SetSnapshotTitle(0, String("a"));
    // The count must come first: it makes the two places that the next messages fill, and a place
    // past the count is refused further down.
    mixer.ProcessMessage(MessageOf("/snapshot/3/message/number", 2), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/3/message/1/gain", 0.5f), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/3/message/2/mute", false), 0);
    // Fixes the order an import relies on: the number of snapshots, their indices, then for each
    // snapshot its name, its message count and its messages. The count has to stand before the
    // messages because it makes their places.
    EXPECT_EQ(Describe(snapshots.GetAsOscBundle()),
              "[1] </snapshot/number 1 :h> </snapshot/indices 3 :i> </snapshot/3/name \"a\" :s> "
              "</snapshot/3/message/number 2 :h> </snapshot/3/message/1/gain 0.5 :f> "
              "</snapshot/3/message/2/mute 0 :F>");

    // Rows past the content's count change nothing; a row without words after the number gives
    // a message of the address "/", as the export writes one (a place "/message/number" made).
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/snapshot/3/message/3/gain", 1.0f), 0));
    // Place 1 held the gain message. The address ends after the place number, so the whole message
    // is replaced by one with the address "/" and the argument 7, while place 2 is untouched.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/3/message/1", 7), 0));
    EXPECT_EQ(Describe(snapshots.GetSnapshotContent(0)), "[1] </ 7 :i> </mute 0 :F>");
    // The text searched for starts with a space and runs into the next row, which pins both the
    // short address and the order of the two places.
    EXPECT_NE(Describe(snapshots.GetAsOscBundle()).find(" </snapshot/3/message/1 7 :i> </snapshot/3/message/2/mute"),
              std::string::npos);
    // A count of 0 empties the content and keeps the snapshot itself.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/3/message/number", 0), 0));
    EXPECT_TRUE(snapshots.GetSnapshotContent(0).IsEmpty());

    const osc_test::QuietLog quiet;
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/3/copytoclipboard", String(";")), 0));
}

// Runs the same round trip through the three file forms, each picked by the extension of the name.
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
        // Deleting index 1 leaves "two" alone with index 2, and "three" then takes the free index
        // 1. The indices are {2, 1}, so an import that numbered by position would be caught.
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
        // One snapshot more than the file holds: the import must also drop the third, not just
        // overwrite the first two.
        target.GetSnapshotManager().setNumSnapshots(3);
        EXPECT_TRUE(target.ProcessMessage(MessageOf("/snapshot/import", String(path.c_str())), 0)) << name;
        EXPECT_EQ(indicesOf(target.GetSnapshotManager()), (std::vector<unsigned int>{2, 1})) << name;
        EXPECT_EQ(namesOf(target.GetSnapshotManager()), (std::vector<std::string>{"two", "three"}));
        // The binary form keeps the kind of a boolean, so mute comes back as false (:F). The text
        // forms write it as 0, which reads back as an integer (:i).
        const std::string contentKinds = std::string(name) == "all.osc" ? ":f> </mute 0 :F> </label \"first\" :s> </count 0 :i>"
                                                                        : ":f> </mute 0 :i> </label \"first\" :s> </count 0 :i>";
        EXPECT_EQ(Describe(target.GetSnapshotManager().GetSnapshotContent(0)), "[1] </gain 0.25 " + contentKinds) << name;
        // Index 1 is the second position, "three", which was added when the gain was 0.5.
        // Recalling by position would give 0.25.
        target.ProcessMessage(MessageOf("/snapshot/1/recall"), 0);
        EXPECT_EQ(target.gain, 0.5f);
    }

    // A bare name is exported into the presets folder, and found there again.
    Mixer source;
    source.ProcessMessage(MessageOf("/snapshot/add"), 0);
    // The name has neither a folder nor an extension, so the export supplies both: the presets
    // folder and ".txt". The import below must apply the same rules to find the file.
    EXPECT_TRUE(source.ProcessMessage(MessageOf("/snapshot/export", String("bare")), 0));
    const std::string presets =
        File::GetSpecialLocation(kel::SpecialLocation::VornPresets).GetFullPathName().GetStdString();
    EXPECT_TRUE(File(String((presets + "/bare.txt").c_str())).ExistsAsFile());
    Mixer target;
    EXPECT_TRUE(target.ProcessMessage(MessageOf("/snapshot/import", String("bare")), 0));
    EXPECT_EQ(target.GetSnapshotManager().GetNumSnapshots(), 1u);
}

// Compares the two exports of one snapshot: the first writes addresses that restore it under its
// index, the second writes only the messages it holds.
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
    // The whole file is compared byte by byte: rows numbered from 1, a comma after the number, a
    // semicolon at the end. One snapshot's export has no rows for the number of snapshots or their
    // indices, so it has 6 rows: the name, the count and four messages.
    EXPECT_EQ(kel_test::ReadFileBytes(one),
              "1, /snapshot/1/name \"untitled 1\";\n2, /snapshot/1/message/number 4;\n"
              "3, /snapshot/1/message/1/gain 0.5;\n4, /snapshot/1/message/2/mute 0;\n"
              "5, /snapshot/1/message/3/label \"\";\n6, /snapshot/1/message/4/count 0;\n");
    // The content file carries the bare addresses, without "/snapshot/1/message/...". The boolean
    // has become the integer 0 on its way through text.
    EXPECT_EQ(Describe(OscBundle::CreateFromTextFile(File(String(content.c_str())))),
              "[1] </gain 0.5 :f> </mute 0 :i> </label \"\" :s> </count 0 :i>");
    // One console line for each export, and nothing else.
    EXPECT_EQ(console.lines.size(), 2u);
}

/** Every export posts the name of the file it wrote: ".txt" added to a name without extension. */
TEST(OscSnapshot, ExportsPostTheFileWritten)
{
    Mixer mixer;
    ConsoleJournal console(mixer);
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    const std::string home = kel_test::TemporaryFolder();
    // The rows cover a name without extension, a name inside double quotes, which are taken off,
    // and a name whose ".coll" must be kept. The "~" stands for the home folder, which is the
    // temporary folder in these tests.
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
        // Emptied for each row, because the comparison below expects exactly one line.
        console.lines.clear();
        EXPECT_TRUE(mixer.ProcessMessage(MessageOf(row.address, String(row.name)), 0)) << row.name;
        EXPECT_EQ(console.lines, (std::vector<std::string>{"0:file saved: \"" + row.written + "\""}));
        EXPECT_TRUE(File(String(row.written.c_str())).ExistsAsFile()) << row.written;
    }
}

// The two snapshots differ in gain (0 and 1) and label ("a" and "b"); mute and count are equal in
// both and must not be sent.
TEST(OscSnapshot, InterpolationSendsOnlyWhatDiffers)
{
    Mixer mixer;
    mixer.gain = 0.0f;
    mixer.label = "a";
    mixer.ProcessMessage(MessageOf("/snapshot/add", String("from")), 0);
    mixer.gain = 1.0f;
    mixer.label = "b";
    mixer.ProcessMessage(MessageOf("/snapshot/add", String("to")), 0);

    // The last argument is a percentage: 50 gives 0 + 0.5 * (1 - 0) = 0.5. Values outside 0 to 100
    // are clamped, so 150 acts as 100 and -20 as 0. A string cannot be blended: it is still "a" at
    // 50 and is "b" at 75. NaN acts as 0, so going from 2 to 1 stays at snapshot 2, with gain 1
    // and label "b".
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
        // The journal is emptied for each row, while the gain and label carry over from the row
        // before. Every row sends both values, so the leftovers do not matter.
        mixer.journal.clear();
        EXPECT_TRUE(mixer.ProcessMessage(row.message, 0)) << row.message.ToString();
        EXPECT_EQ(mixer.gain, row.gain) << row.message.ToString();
        EXPECT_EQ(mixer.label, row.label) << row.message.ToString();
        // Only the gain and the label differ.
        EXPECT_EQ(mixer.journal.size(), 2u) << row.message.ToString();
    }

    const osc_test::QuietLog quiet;
    // Four lookups can fail, the first and the second snapshot by name and by index, and each has
    // its own line value. This one fails on the second name; the call with "x" fails on the first.
    const auto byName = FailureOf([&] {
        mixer.ProcessMessage(MessageOf("/snapshot/interpolate", String("from"), String("nope"), 5), 0);
    });
    EXPECT_EQ(byName.message, "invalid snapshot name : \"nope\"");
    EXPECT_EQ(byName.line, 541u);
    EXPECT_EQ(FailureOf([&] { mixer.GetSnapshotManager().Interpolate(String("x"), String("to"), 5); }).line, 534u);
    // The ul suffix makes the arguments unsigned long, the type of the overload that takes indices
    // rather than names.
    const auto byIndex = FailureOf([&] { mixer.GetSnapshotManager().Interpolate(9ul, 1ul, 5); });
    EXPECT_EQ(byIndex.message, "invalid snapshot index : 9");
    EXPECT_EQ(byIndex.unit, "KelOscSnapshotManager");
    EXPECT_EQ(byIndex.line, 557u);
    EXPECT_EQ(FailureOf([&] { mixer.GetSnapshotManager().Interpolate(1ul, 9ul, 5); }).line, 563u);
}

// The replay has no natural end here: the only message in snapshot 1 recalls snapshot 1. The depth
// bound has to break the loop before the call stack runs out.
TEST(OscSnapshot, SnapshotRecallingItselfStopsAtSixteenLevels)
{
    Mixer mixer;
    ConsoleJournal console(mixer);
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    // Reduces the content to one place, which the next message fills. What follows
    // "/snapshot/1/message/1" becomes the stored address, here "/snapshot/1/recall".
    mixer.ProcessMessage(MessageOf("/snapshot/1/message/number", 1), 0);
    mixer.ProcessMessage(MessageOf("/snapshot/1/message/1/snapshot/1/recall"), 0);
    const osc_test::QuietLog quiet;
    // The outermost recall still returns true, since the error arises inside the replay and goes
    // to the console.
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
    // As with the depth bound, the message itself counts as handled; the refusal is seen only in
    // the console.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/recall"), 0));
    // 98 * (1 + 101) replays within snapshot 1's, then snapshot 2 and three times snapshot 3: 10,000.
    EXPECT_EQ(mixer.journal.size(), 98u * 101u + 3u);
    // One line, not one per level: a refusal that stopped only the innermost replay would let the
    // outer ones go on and report again and again.
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "2:when processing \"/snapshot/2/recall\". Reason: presets and snapshots replayed "
                                "more than 10000 times for one message");

    // The next message counts from 0 again.
    mixer.journal.clear();
    // A count that was not reset would refuse this replay at once and leave the journal empty.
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
    // The whole export as text stands for the state: a changed number, index, name or message in
    // any snapshot would show in the comparison after each row.
    const std::string before = snapshots.GetAsOscBundle().ToString(String::NewLine()).GetStdString();
    // The value 1e10f is exact as a float (9765625 * 1024), so the error can print it without
    // rounding. The message rows show 500000 as the most allowed although snapshot 1 already holds
    // 4 messages: a new count replaces a snapshot's own messages, so these do not use up its room.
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
    // Fatal if it fails, because the next checks read position 9999.
    ASSERT_EQ(snapshots.GetNumSnapshots(), 10000u);
    // One snapshot existed with index 1, and the 9,999 added take 2 to 10000 in order, so the last
    // index equals the count.
    EXPECT_EQ(snapshots.GetIndices()[9999], 10000u);
    EXPECT_EQ(snapshots.GetSnapshotTitle(9999).GetStdString(), "untitled 10000");
}

TEST(OscSnapshot, NumberAddsWhatRepeatedAddsWouldWithOneNotification)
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
        // Both mixers get the same starting indices, so a difference at the end can only come from
        // the way the snapshots were added.
        for (Mixer* mixer : {&bulk, &oneByOne})
        {
            mixer->GetSnapshotManager().setNumSnapshots(static_cast<unsigned int>(row.indices.size()));
            OscMessage indices{OscAddressPattern("/snapshot/indices")};
            for (int index : row.indices)
                indices.Add(index);
            mixer->ProcessMessage(indices, 0);
        }
        // Added after the setup, so that only the notifications of "/snapshot/number" are counted.
        Changes changes;
        bulk.GetSnapshotManager().AddListener(&changes);
        EXPECT_TRUE(bulk.ProcessMessage(MessageOf("/snapshot/number", static_cast<int>(row.number)), 0));
        while (oneByOne.GetSnapshotManager().GetNumSnapshots() < row.number)
            oneByOne.GetSnapshotManager().AddNewSnapshot(false);
        EXPECT_EQ(indicesOf(bulk.GetSnapshotManager()), indicesOf(oneByOne.GetSnapshotManager()));
        EXPECT_EQ(namesOf(bulk.GetSnapshotManager()), namesOf(oneByOne.GetSnapshotManager()));
        // One notification however many snapshots were added, and none when the number equals the
        // present count.
        EXPECT_EQ(changes.count, row.number > row.indices.size() ? 1 : 0);
    }
}

// Entries are read by place, so inserting or reordering one breaks this test. Interpolate takes
// two entries, 6 for indices and 7 for names.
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
    // A preset asking for 30 snapshots of 100,000 messages is refused whole before any of it
    // runs; the same message alone is refused before any snapshot changed (its sixth snapshot
    // would cross the bound); within the bound, 500,000 are made.
    const std::string sizes = pathOf("sizes.txt");
    // 30 snapshots of 100,000 messages make 3,000,000, six times the bound. Each row alone could
    // start, so the refusal has to come from adding up the file before it runs.
    osc_test::WriteBytes(sizes, "/snapshot/number 30\n/snapshot/*/message/number 100000\n");
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    const osc_test::QuietLog quiet;
    const std::string tooMany = "too many messages for a snapshot: ";
    const std::string together = ", the snapshots hold at most 500000 messages together)";
    EXPECT_EQ(osc_test::LinesOf(mixer, MessageOf("/preset/import", String(sizes.c_str()))),
              (std::vector<std::string>{"2:when processing \"/preset/import \"" + sizes
                                        + "\"\". Reason: too many messages for the snapshots: 3000000 (the snapshots "
                                          "hold at most 500000 messages together)"}));
    // Not even the first row, which is within its own bound, has taken effect.
    EXPECT_EQ(snapshots.GetNumSnapshots(), 0u);
    ASSERT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 30), 0));
    // Five snapshots of 100,000 use up all 500,000, so the sixth finds room for 0; that is the "at
    // most 0" in the error. The next check shows that the first five were not filled either.
    EXPECT_EQ(osc_test::LinesOf(mixer, MessageOf("/snapshot/*/message/number", 100000)),
              (std::vector<std::string>{"2:when processing \"/snapshot/*/message/number 100000\". Reason: " + tooMany
                                        + "100000 (at most 0" + together}));
    EXPECT_EQ(snapshots.GetNumMessages(), 0u);
    // Made outside any inlet message, as the snapshot window makes them: their recall below is
    // within the credit they bring.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/[1-5]/message/number", 100000), 0));
    EXPECT_EQ(snapshots.GetNumSnapshots(), 30u);
    EXPECT_EQ(snapshots.GetNumMessages(), 500000u);
    EXPECT_EQ(snapshots.GetSnapshotContent(4).GetNumElements(), 100000u);
    // Position 5 is index 6, the first one outside the pattern [1-5]. It stays empty and serves as
    // the target of the stores below.
    EXPECT_EQ(snapshots.GetSnapshotContent(5).GetNumElements(), 0u);
    // Recalling them all, from a preset or in one message: 1,000 console lines, then the one
    // error that stops the replay.
    const std::string recall = pathOf("recall.txt");
    // The places were made but never filled, so each replays as the address "/", which the mixer
    // does not support. Each replayed message therefore posts one line, and the bound on lines
    // ends the recall long before 500,000.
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
    // Frees the 100,000 messages of snapshot 1. The store then fits and brings 4, so the total is
    // 500,000 - 100,000 + 4 = 400,004.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/1/message/number", 0), 0));
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/6/store"), 0));
    EXPECT_EQ(snapshots.GetNumMessages(), 400004u);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/2/delete"), 0));
    // After the delete the first four positions hold indices 1, 3, 4 and 5, with 0 + 3 * 100,000
    // messages. Cutting the list to 4 drops index 6 and its 4 messages, so the total is exactly
    // 300,000.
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
        // Addresses that match no snapshot may raise the index error. It is swallowed here because
        // the row is about the names, which must be unchanged in that case.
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
    // Of the three places, "3" fills the last and "[1-2]" the first two. "03" is not the text of a
    // place, while 4 and 0 lie outside 1 to 3, so no label may appear in the result.
    for (const char* address : {"/snapshot/1/message/3/gain", "/snapshot/1/message/03/label", "/snapshot/1/message/4/label",
                                "/snapshot/1/message/[1-2]/count", "/snapshot/1/message/0/label"})
        mixer.ProcessMessage(MessageOf(address, 5), 0);
    EXPECT_EQ(Describe(mixer.GetSnapshotManager().GetSnapshotContent(0)), "[1] </count 5 :i> </count 5 :i> </gain 5 :i>");
}

namespace
{
/** The smallest index from 1 that none of the indices is. */
unsigned int smallestFreeOf(const std::vector<unsigned int>& indices)
{
    // Starting from 1 means an index 0 in the list is never handed out and never blocks another.
    // The search ends after at most one step more than there are indices.
    unsigned int index = 1;
    while (std::find(indices.begin(), indices.end(), index) != indices.end())
        ++index;
    return index;
}
} // namespace

TEST(OscSnapshot, NewIndicesAreTheSmallestFreeOnesWhateverChangedThem)
{
    // Random adds, deletes, "/snapshot/indices" (repeats, 0, words of 64 indices and their
    // edges, indices past the most snapshots), "/snapshot/number" and clears, against a list
    // kept beside: after each, the indices are the list's, and a message naming an index by its
    // number reaches exactly the snapshots of that index.
    std::mt19937 random(52);
    const std::vector<unsigned int> edges = {0, 1, 2, 62, 63, 64, 65, 127, 128, 129, 4095, 4096, 4097, 10000, 10001, 10002, 4000000000u};
    for (int trial = 0; trial < 20; ++trial)
    {
        Mixer mixer;
        std::vector<unsigned int> model;
        for (int step = 0; step < 150; ++step)
        {
            // Of ten values, five add, two delete, two set indices and one sets the number. A
            // delete on an empty list falls through to the indices branch and sends that message
            // without arguments.
            const int action = static_cast<int>(random() % 10);
            if (action < 5)
            {
                mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
                model.push_back(smallestFreeOf(model));
            }
            else if (action < 7 && !model.empty())
            {
                const unsigned int index = model[random() % model.size()];
                mixer.ProcessMessage(MessageOf(("/snapshot/" + std::to_string(index) + "/delete").c_str()), 0);
                // Indices may repeat, and the message deletes every snapshot of that index, so the
                // model removes all equal entries and not just the chosen one.
                model.erase(std::remove(model.begin(), model.end(), index), model.end());
            }
            else if (action < 9)
            {
                OscMessage indices{OscAddressPattern("/snapshot/indices")};
                for (unsigned long k = 0; k < model.size(); ++k)
                {
                    // A third of the entries take an edge value, another third a small number that
                    // makes repeats and gaps likely, and the rest keep their index.
                    if (random() % 3 == 0)
                        model[k] = edges[random() % edges.size()];
                    else if (random() % 2 == 0)
                        model[k] = 1 + static_cast<unsigned int>(random() % (model.size() + 2));
                    // OSC integers are signed: 4000000000 is sent as -294967296 and must come back
                    // as the same unsigned value.
                    indices.Add(static_cast<int>(model[k]));
                }
                mixer.ProcessMessage(indices, 0);
            }
            else
            {
                // Ranges from 0, which clears the list, to two more than the present count, so one
                // branch covers shrinking, no change and growing.
                const unsigned int number = static_cast<unsigned int>(random() % (model.size() + 3));
                mixer.ProcessMessage(MessageOf("/snapshot/number", static_cast<int>(number)), 0);
                if (number < model.size())
                    model.resize(number);
                while (model.size() < number)
                    model.push_back(smallestFreeOf(model));
            }
            // Fatal, because once the list and the model have parted, every later step would fail
            // too and hide the first cause.
            ASSERT_EQ(indicesOf(mixer.GetSnapshotManager()), model) << "trial " << trial << ", step " << step;

            if (model.empty())
                continue;
            const unsigned int named = model[random() % model.size()];
            // The name is new at every step, so a snapshot carrying it can only have been named by
            // this message and not by an earlier one.
            const std::string name = "n" + std::to_string(step);
            mixer.ProcessMessage(MessageOf(("/snapshot/" + std::to_string(named) + "/name").c_str(), String(name.c_str())), 0);
            const std::vector<std::string> names = namesOf(mixer.GetSnapshotManager());
            for (unsigned long k = 0; k < model.size(); ++k)
                ASSERT_EQ(names[k] == name, model[k] == named) << "trial " << trial << ", step " << step << ", position " << k;
        }
    }

    // Every index up to 4,100 taken, then two freed at a time across words of 64 and of 4,096
    // indices: the adds take them back, the smaller first.
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    snapshots.setNumSnapshots(4100);
    // The pairs mix the order of deletion on purpose: {4097, 4096} frees the larger first, {4095,
    // 4097} the smaller. The adds must give the smaller first either way, so the order in which
    // indices were freed may not matter.
    const std::pair<unsigned int, unsigned int> freedPairs[] = {{4097, 4096}, {4096, 64}, {4095, 4097}, {63, 4095}, {1, 4100}};
    for (const auto& freed : freedPairs)
    {
        for (const unsigned int index : {freed.first, freed.second})
            mixer.ProcessMessage(MessageOf(("/snapshot/" + std::to_string(index) + "/delete").c_str()), 0);
        for (const unsigned int index : {std::min(freed.first, freed.second), std::max(freed.first, freed.second)})
        {
            snapshots.AddNewSnapshot(false);
            // A new snapshot goes to the end, so the last position shows the index it was given.
            EXPECT_EQ(snapshots.GetIndices()[snapshots.GetNumSnapshots() - 1], index);
        }
    }
    // All gaps are filled again, so the next index is one past the highest, at the new position
    // 4100.
    snapshots.AddNewSnapshot(false);
    EXPECT_EQ(snapshots.GetIndices()[4100], 4101u);
}

TEST(OscSnapshot, AddIsRefusedPastTheBoundAndChangesNothing)
{
    Mixer mixer;
    OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
    ASSERT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/number", 10000), 0));
    // Brings the count to 9,999, so that exactly one more add fits. It must take index 7, the only
    // gap.
    mixer.ProcessMessage(MessageOf("/snapshot/7/delete"), 0);
    Changes changes;
    snapshots.AddListener(&changes);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/snapshot/add", String("last")), 0));
    EXPECT_EQ(snapshots.GetIndices()[9999], 7u);
    const std::string before = snapshots.GetAsOscBundle().ToString(String::NewLine()).GetStdString();
    const osc_test::QuietLog quiet;
    // Four ways to add, by message with and without a name and by direct call with either flag.
    // All must end in the same check, hence the single text and line value for the whole loop.
    const std::function<void()> adds[] = {
        [&] { mixer.ProcessMessage(MessageOf("/snapshot/add"), 0); },
        [&] { mixer.ProcessMessage(MessageOf("/snapshot/add", String("more")), 0); },
        [&] { snapshots.AddNewSnapshot(true); },
        [&] { snapshots.AddNewSnapshot(false); },
    };
    for (const auto& add : adds)
    {
        const auto failure = FailureOf(add);
        EXPECT_EQ(failure.message, "too many snapshots: 10001 (at most 10000)");
        EXPECT_EQ(failure.unit, "KelOscSnapshotManager");
        EXPECT_EQ(failure.line, 379u);
        EXPECT_EQ(snapshots.GetNumSnapshots(), 10000u);
    }
    EXPECT_EQ(snapshots.GetAsOscBundle().ToString(String::NewLine()).GetStdString(), before);
    // The refused adds told the listener nothing; the 2 stems from the accepted one alone.
    EXPECT_EQ(changes.count, 2); // the add with a name, twice
    snapshots.RemoveListener(&changes);
}

TEST(OscSnapshot, ImportsAskingForMoreThanTheSnapshotsHoldAreRefusedWhole)
{
    // Earlier snapshots, then files of the export form beyond a bound, read by "/snapshot/import"
    // and as presets: one error each, nothing replayed; files within the bounds load.
    const auto exportForm = [](unsigned long long number, const std::vector<unsigned long long>& counts) {
        std::string text = "/gain 0.75\n/snapshot/number " + std::to_string(number) + "\n/snapshot/indices";
        for (unsigned long i = 0; i < counts.size(); ++i)
            text += " " + std::to_string(i + 1);
        text += "\n";
        for (unsigned long i = 0; i < counts.size(); ++i)
        {
            const std::string root = "/snapshot/" + std::to_string(i + 1);
            text += root + "/name \"file " + std::to_string(i + 1) + "\"\n" + root + "/message/number "
                    + std::to_string(counts[i]) + "\n" + root + "/message/1/gain 0.5\n";
        }
        return text;
    };
    const std::string together = " (the snapshots hold at most 500000 messages together)";
    const std::string padding = "#" + std::string(1 << 20, '#') + "\n";
    // An empty error marks a file that must load. The totals follow the rows in turn: 10,000 * 50
    // is exactly 500,000, and raising snapshot 1 from 50 to 51 makes 500,001. Likewise 300,000 +
    // 250,000 is refused at 550,000 although the last row would bring it down to 250,001.
    const struct
    {
        std::string text;
        std::string error;
        unsigned long line;
    } rows[] = {
        {exportForm(10003, {1, 1, 1}), "too many snapshots: 10003 (at most 10000)", 505},
        {exportForm(4294967297ull, {1}), "too many snapshots: 4294967297 (at most 10000)", 505},
        {exportForm(3, {250000, 250000, 1}), "too many messages for the snapshots: 500001" + together, 518},
        // Counted as the rows leave them: at the first that crosses the bound (beside the earlier
        // snapshots' 4 messages that the file has not replaced yet).
        {exportForm(2, {4294967296ull, 4294967296ull}),
         "too many messages for the snapshots: 4294967300" + together, 518},
        {exportForm(2, {500000}) + "/snapshot/2/message/number 1\n", "too many messages for the snapshots: 500004" + together, 518},
        {exportForm(2, {1, 2}), "", 0},
        // At the bound of snapshots (a small file asking for the bound of messages too is refused
        // for its work: see the work budget's rows).
        {exportForm(10000, {5000}), "", 0},
        {exportForm(2, {300000, 1}) + "/snapshot/1/message/number 1\n", "", 0},
        // What the rows do, in order, wildcards included: a wildcard count, then one count more;
        // counts that cross the bound partway and end under it. (A comment line of 1 MB gives
        // the file the work budget of its places.)
        {padding + "/snapshot/number 10000\n/snapshot/*/message/number 50\n/snapshot/1/message/number 51\n",
         "too many messages for the snapshots: 500001" + together, 518},
        {padding + "/snapshot/number 2\n/snapshot/1/message/number 300000\n/snapshot/2/message/number 250000\n"
                   "/snapshot/1/message/number 1\n",
         "too many messages for the snapshots: 550000" + together, 518},
        // One snapshot's count given twice fits.
        {padding + "/snapshot/number 2\n/snapshot/1/message/number 300000\n/snapshot/1/message/number 300000\n"
                   "/snapshot/2/message/number 200000\n/snapshot/1/name \"file 1\"\n",
         "", 0},
    };
    const osc_test::QuietLog quiet;
    // Both addresses must refuse the same files with the same text; only the address quoted in the
    // console line differs.
    for (const char* address : {"/snapshot/import", "/preset/import"})
    {
        for (const auto& row : rows)
        {
            const std::string path = pathOf("import.txt");
            osc_test::WriteBytes(path, row.text);
            Mixer mixer;
            if (row.error.empty())
            {
                // Into an object without snapshots: those present before would hold their
                // messages until the file's replace them.
                for (const std::string& line : osc_test::LinesOf(mixer, MessageOf(address, String(path.c_str()))))
                    EXPECT_EQ(line.rfind("0:", 0), 0u) << address << " " << row.text.substr(0, 40) << ": " << line;
                ASSERT_GT(mixer.GetSnapshotManager().GetNumSnapshots(), 0u) << row.text.substr(0, 40);
                EXPECT_EQ(mixer.GetSnapshotManager().GetSnapshotTitle(0), "file 1");
                continue;
            }
            // Two earlier snapshots of 4 messages each. While the file has replaced only the
            // first, the other still counts, so 500,000 becomes 500,004 in the expected errors.
            mixer.ProcessMessage(MessageOf("/snapshot/add", String("earlier")), 0);
            mixer.ProcessMessage(MessageOf("/snapshot/add", String("kept")), 0);
            const std::string before = mixer.GetSnapshotManager().GetAsOscBundle().ToString(String::NewLine()).GetStdString();
            const std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf(address, String(path.c_str())));
            ASSERT_EQ(lines.size(), 1u) << address << " " << row.text.substr(0, 40);
            EXPECT_EQ(lines[0], "2:when processing \"" + std::string(address) + " \"" + path + "\"\". Reason: " + row.error);
            EXPECT_EQ(mixer.GetSnapshotManager().GetAsOscBundle().ToString(String::NewLine()).GetStdString(), before);
            // The file's first row would set 0.75, so a gain still at 0 shows that the check ran
            // before any replay.
            EXPECT_EQ(mixer.gain, 0.0f);
            // This mixer has no earlier snapshots, so the total in its message can differ from the
            // one above. Only the line value is compared, which tells the bound on snapshots from
            // the bound on messages.
            EXPECT_EQ(FailureOf([&] { Mixer().GetSnapshotManager().CheckImport(OscBundle::CreateFromTextFile(File(path.c_str()))); }).line,
                      row.line);
        }
    }
}

TEST(OscSnapshot, TheRowsOfNestedBundlesAreFollowedAsTheOthers)
{
    // A binary file whose counts stand in nested bundles, one level and two levels down: their
    // sum crosses the bound and the import is refused whole with one error; the same counts
    // within the bound load.
    const osc_test::QuietLog quiet;
    // The count of snapshot 1 stands one bundle down, that of snapshot 2 two bundles down. The
    // number of snapshots is at the top and before them, as the counts need the snapshots to
    // exist.
    const auto write = [](const std::string& path, int second) {
        OscBundle inner;
        inner.Add(MessageOf("/snapshot/2/message/number", second));
        OscBundle middle;
        middle.Add(inner);
        OscBundle first;
        first.Add(MessageOf("/snapshot/1/message/number", 300000));
        OscBundle file;
        file.Add(MessageOf("/gain", 0.75f));
        file.Add(MessageOf("/snapshot/number", 2));
        file.Add(first);
        file.Add(middle);
        File target(String(path.c_str()));
        target.CreateDirectoryFor();
        // A fatal check ends only the function it stands in, here the lambda, which is why the
        // lambda returns nothing. The test itself would go on.
        ASSERT_TRUE(file.SaveAsBinaryFile(target, kel::Overwrite::Yes));
    };
    const std::string over = pathOf("nested over.osc");
    const std::string within = pathOf("nested within.osc");
    // 300,000 + 300,000 gives the 600,000 of the expected error, while 300,000 + 200,000 is
    // exactly the bound and must load.
    write(over, 300000);
    write(within, 200000);
    for (const char* address : {"/snapshot/import", "/preset/import"})
    {
        // One mixer takes both files: the refused import has to leave it empty, or the second file
        // would not fit beneath the bound.
        Mixer mixer;
        OscSnapshotManager& snapshots = mixer.GetSnapshotManager();
        std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf(address, String(over.c_str())));
        ASSERT_EQ(lines.size(), 1u) << address;
        EXPECT_EQ(lines[0], "2:when processing \"" + std::string(address) + " \"" + over + "\"\". Reason: too many messages "
                            "for the snapshots: 600000 (the snapshots hold at most 500000 messages together)");
        EXPECT_EQ(snapshots.GetNumSnapshots(), 0u);
        EXPECT_EQ(mixer.gain, 0.0f);
        // (A small file making 500,000 places is refused for its work: the rows come from a
        // packet of their own size.)
        OscBundle packet;
        packet.Add(MessageOf(address, String(within.c_str())));
        // A label of 1 MiB makes the packet itself large, which gives the import enough work
        // budget for its 500,000 places.
        packet.Add(MessageOf("/label", String(std::string(1 << 20, 'l'))));
        osc_test::ConsoleJournal console(mixer);
        mixer.ProcessMessageOrBundle(packet, 0);
        for (const std::string& line : console.lines)
            EXPECT_EQ(line.rfind("0:", 0), 0u) << line;
        EXPECT_EQ(snapshots.GetNumMessages(), 500000u) << address;
        EXPECT_EQ(mixer.gain, 0.75f);
    }
}

TEST(OscSnapshot, ExportsOfAnyNamesIndicesAndPlacesLoadBackWhole)
{
    // Names a text form must quote, an empty name, places never filled (the address "/", with
    // and without arguments), indices 0 and past 32 bits' signed half: each file form exported,
    // imported into an object without snapshots and exported again, reads back the same. (The
    // text forms keep no double quote or line feed in a string, nor the kinds of numbers.)
    for (const char* name : {"names.txt", "names.coll", "names.osc"})
    {
        Mixer source;
        OscSnapshotManager& snapshots = source.GetSnapshotManager();
        snapshots.setNumSnapshots(6);
        // The order matters for the checks below: name k goes to position k, and its index comes
        // from the list sent after the loop.
        const char* const names[] = {"with space", "back\\slash", "comma, and; semicolon", "", "it's", "#hash"};
        for (unsigned long i = 0; i < 6; ++i)
            snapshots.SetSnapshotTitle(i, String(names[i]));
        // -5 is stored as the unsigned index 4294967291, and 2147483647 is the largest signed
        // value. Both must pass through the signed integers of the files and come back the same.
        source.ProcessMessage(MessageOf("/snapshot/indices", 3, 0, 2147483647, -5, 1, 6), 0);
        // Index 3 is position 0. Of its three places the first stays unfilled, the second gets the
        // address "/" with the argument 4 and the third a label, so the export meets all three
        // kinds.
        source.ProcessMessage(MessageOf("/snapshot/3/message/number", 3), 0);
        source.ProcessMessage(MessageOf("/snapshot/3/message/2", 4), 0);
        source.ProcessMessage(MessageOf("/snapshot/3/message/3/label", String("x y")), 0);
        // Index 0 is never given to a new snapshot but can be set by message, and it must be
        // reachable by its address like the others.
        source.ProcessMessage(MessageOf("/snapshot/0/store"), 0);

        const std::string first = pathOf(std::string("first ") + name);
        const std::string second = pathOf(std::string("second ") + name);
        File(String(first.c_str())).CreateDirectoryFor();
        ASSERT_TRUE(source.ProcessMessage(MessageOf("/snapshot/export", String(first.c_str())), 0));
        Mixer target;
        ConsoleJournal console(target);
        EXPECT_TRUE(target.ProcessMessage(MessageOf("/snapshot/import", String(first.c_str())), 0)) << name;
        EXPECT_TRUE(target.ProcessMessage(MessageOf("/snapshot/export", String(second.c_str())), 0)) << name;
        // The import posts nothing when all goes well, so the single line belongs to the second
        // export. A row that failed to load would add one.
        EXPECT_EQ(console.lines.size(), 1u) << name << ": " << console.lines.front(); // "file saved"
        EXPECT_EQ(namesOf(target.GetSnapshotManager()), namesOf(snapshots)) << name;
        EXPECT_EQ(indicesOf(target.GetSnapshotManager()), indicesOf(snapshots)) << name;
        // Compares the two files with each other and not with the source: in the text forms a
        // boolean reads back as an integer, and this way both sides have gone through the same
        // conversion.
        EXPECT_EQ(Describe(OscBundle::CreateFrom(File(String(second.c_str())))),
                  Describe(OscBundle::CreateFrom(File(String(first.c_str())))))
            << name;
    }
}
