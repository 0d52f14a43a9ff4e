/*
 * Sends "/post" messages to a Mixer and compares the console lines they produce with the expected
 * state, snapshots, documentation and known addresses. A journal attached to the mixer collects
 * the lines, each starting with a digit and a colon such as "0:". The documentation is also read
 * directly from the base class, where entries can be checked field by field. The last test works
 * on the global address map, so its outcome must not depend on which tests ran before it.
 */
#include "OscInterfaceTestSupport.h"

#include "osc/KelOscAddressMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using kel::OscAddressPattern;
using kel::OscMessage;
using kel::String;
using osc_test::ConsoleJournal;
using osc_test::MessageOf;
using osc_test::Mixer;

namespace
{
// Returns the lines of this one message, since the journal exists only during the call. It also
// expects the message to be handled, so an address that should be refused cannot be tested through
// it.
std::vector<std::string> posted(Mixer& mixer, const char* address)
{
    // Has to exist before the message is processed, or the lines would go unrecorded.
    ConsoleJournal console(mixer);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf(address), 0)) << address;
    return console.lines;
}
} // namespace

TEST(OscCommonMessages, PostTheStateAndTheSnapshots)
{
    Mixer mixer;
    mixer.gain = 0.5f;
    // One line per value in the mixer's own order; only gain was changed, the others show their
    // initial values.
    const std::vector<std::string> state{"0:/gain 0.5", "0:/mute 0", "0:/label \"\"", "0:/count 0"};
    EXPECT_EQ(posted(mixer, "/post/state"), state);
    EXPECT_EQ(posted(mixer, "/post/status"), state);
    // The wildcard fits several "/post" addresses, yet the state is posted once and nothing else
    // with it.
    EXPECT_EQ(posted(mixer, "/post/*"), state);
    // The message counts as handled, which posted() checks, although the journal receives no line.
    EXPECT_TRUE(posted(mixer, "/post/version").empty());

    mixer.GetSnapshotManager().AddNewSnapshot(false);
    const std::vector<std::string> snapshots{"0:/snapshot/number 1", "0:/snapshot/indices 1",
                                             "0:/snapshot/1/name \"untitled 1\"", "0:/snapshot/1/message/number 0"};
    EXPECT_EQ(posted(mixer, "/post/snapshots"), snapshots);
    // The state comes first and the snapshot lines follow, with nothing repeated or added between
    // them.
    std::vector<std::string> both = state;
    both.insert(both.end(), snapshots.begin(), snapshots.end());
    EXPECT_EQ(posted(mixer, "/post/state/withsnapshots"), both);
    EXPECT_EQ(posted(mixer, "/post/status/withsnapshots"), both);

    // With an argument "/post" is no common message.
    ConsoleJournal console(mixer);
    OscMessage withArgument = MessageOf("/post/state");
    withArgument.Add(1);
    EXPECT_FALSE(mixer.ProcessMessage(withArgument, 0));
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/post/other"), 0));
    EXPECT_TRUE(console.lines.empty());
}

TEST(OscCommonMessages, PostTheDocumentation)
{
    Mixer mixer;
    const std::vector<std::string> lines = posted(mixer, "/post/doc");
    EXPECT_EQ(posted(mixer, "/post/documentation"), lines);
    ASSERT_EQ(lines.size(), 45u); // the object's own entry, 29 common ones, 15 snapshot ones
    EXPECT_EQ(lines[0], "0:/gain [number] : set the gain");
    EXPECT_EQ(lines[1], "0:/post/version : print the version in the Max Console");
    EXPECT_EQ(lines[30], "0:/snapshot/clear : delete all the snapshots currently in memory");
    EXPECT_EQ(lines[44], "0:/snapshot/import [string] : import all snapshots from file");

    // The qualified name calls the base class version, which lacks the mixer's own "/gain" entry:
    // 45 - 1 = 44. An index here is therefore one lower than in lines: lines[30],
    // "/snapshot/clear", is entry 29.
    const kel::OscDocumentation doc = mixer.kel::OscInterface::GetOscDocumentation(true);
    ASSERT_EQ(doc.GetNumEntries(), 44u);
    // With false the base class contributes no entries at all.
    EXPECT_TRUE(mixer.kel::OscInterface::GetOscDocumentation(false).IsEmpty());
    const std::string extensions =
        "Supported file extensions : '.txt' for human-readable OSC text file, '.osc' for binary encoded OSC file, "
        "'.coll' for human-readable Max coll file (compatible with the <o>coll</o> object). '.txt' is the default "
        "file format.";
    // A selection of entries by position; indexes left out, such as 0, 1 and 8, are not checked
    // here. Inserting a common entry shifts the indexes of those behind it and changes the totals
    // 45 and 44 above. Texts are compared exactly, including the two blanks after "by default." in
    // the export entry.
    const struct
    {
        unsigned long index;
        const char* pattern;
        const char* types;
        std::string description;
        const char* shortDescription;
    } rows[] = {
        {2, "/post/state", "", "print the OSC status in the Max Console", "post current state"},
        {3, "/preset/load", "[string]",
         "load a preset from file. " + extensions +
             " You can specify the fullpath of the file, or only its filename if the file is inside Max search path.",
         "load preset"},
        {4, "/preset/load", "", "open a user dialog to load a preset file. " + extensions, "load preset"},
        {5, "/preset/export", "[string]",
         "export a preset to file. " + extensions +
             " If the file extension is not provided, '.txt' will be used by default.  If the destination folder is "
             "not provided, the file will be saved in your home folder (/Users/yourlogin)",
         "export preset"},
        {6, "/preset/export", "", "open a user dialog to export a preset to file. " + extensions, "export preset"},
        {7, "/status", "", "open the status window and bring it to front", "open status window"},
        {9, "/status/close", "", "close the status window", "close status window"},
        {10, "/status/openorclose", "", "open the status window if it was closed; close it if it was opened",
         "open status window"},
        {11, "/status/font/size", "[number]", "set the font size of the status window", "font size for status window"},
        {12, "/status/floating", "[boolean]",
         "make the status window 'floating' (i.e. always on top of other windows)", "statuswindow floating"},
        {13, "/help", "", "open the help window and bring it to front", "open help window"},
        {24, "/snapshot/floating", "[boolean]",
         "make the snapshot window 'floating' (i.e. always on top of other windows)", "snapshotwindow floating"},
        {25, "/status/copytoclipboard", "", "copy the status to (the OS) clipboard", "copy status to clipboard"},
        {26, "/status/copytoclipboard", "[string]",
         "copy the status to (the OS) clipboard, and specify the end-of-line character (e.g. ',')",
         "copy status to clipboard"},
        {27, "/dump", "", "dump the complete state of the object over the rightmost outlet (a.k.a. dump outlet)",
         "dump state"},
        {28, "/dump", "[string]",
         "dump a subset of the state of the object over the rightmost outlet. See vorn5.tuto-dump-1.maxpat for usage "
         "examples.",
         "dump state"},
    };
    for (const auto& row : rows)
    {
        const kel::OscDocumentation::Entry& entry = doc.GetEntry(row.index);
        EXPECT_EQ(entry.GetPattenAsString(), row.pattern) << row.index;
        EXPECT_EQ(entry.types, row.types) << row.index;
        EXPECT_EQ(entry.description, row.description.c_str()) << row.index;
        EXPECT_EQ(entry.shortDescription, row.shortDescription) << row.index;
    }
}

TEST(OscCommonMessages, PostTheKnownAddressWordsSorted)
{
    Mixer mixer;
    // Looking up an address is enough to enter it, so the result is not used. The two words tell
    // the orders apart: by character code 'Z' (90) comes before 'b' (98), but ignoring case
    // "/beta" comes first.
    kel::OscAddressMap::GetGlobalSymbols()[String("/Zeta/alpha")];
    kel::OscAddressMap::GetGlobalSymbols()[String("/beta")];
    std::vector<std::string> lines = posted(mixer, "/post/symbols");
    // The map may hold addresses from other tests, so the checks are about order and presence, not
    // about an exact list.
    ASSERT_FALSE(lines.empty());
    // Cuts off the two characters "0:", so "0:/beta" becomes "/beta" and can be compared as an
    // address.
    for (std::string& line : lines)
        line = line.substr(2);
    // Compares neighbours only, which is enough to prove the whole list sorted. Zero is accepted
    // because two words may differ in case alone.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(String(lines[i - 1].c_str()).CompareIgnoreCase(String(lines[i].c_str())), 0) << lines[i];
    const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("/Zeta/alpha"));
    EXPECT_TRUE(has("/beta"));
}
