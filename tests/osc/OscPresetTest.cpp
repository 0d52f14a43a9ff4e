/*
 * Saves a mixer's state as text, coll and binary presets, loads it back, and checks what is left
 * behind when either step fails. Most tests change a Mixer through SavePreset, LoadPreset or a
 * /preset message and then compare its fields, the console lines and the files on disk. Calls made
 * directly raise exceptions, whereas messages handled inside a bundle or a preset file turn a
 * failure into a console line starting with "2:"; news of success starts with "0:". A console
 * journal has to be attached before the step whose lines it should hold. The temporary folder also
 * stands for the user's home, so "~" and bare names lead into it. The later tests fix the limits
 * on presets that load other presets.
 */
#include "OscInterfaceTestSupport.h"

#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "SmallTmpfs.h"
#include "common/KelExceptions.h"
#include "files/KelSpecialLocation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

using kel::File;
using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscMessage;
using kel::OscPresetManager;
using kel::String;
using osc_test::ConsoleJournal;
using kel_test::Repeated;
using osc_test::FailureOf;
using osc_test::LoadLine;
using osc_test::MessageOf;
using osc_test::Mixer;
using osc_test::WriteBytes;

namespace
{
// This builds the name and creates nothing, so a test that needs the folder beforehand must make
// it.
std::string pathOf(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/presets/" + name;
}

File fileOf(const std::string& path)
{
    return File(String(path.c_str()));
}

void setUp(Mixer& mixer)
{
    // The count is larger than the greatest 32-bit integer, 2147483647, which makes a narrowing
    // save visible. The gain of 0.5 is exact as a float, so it can be compared directly and prints
    // as "0.5".
    mixer.gain = 0.5f;
    mixer.mute = true;
    mixer.label = "main";
    mixer.count = 3000000000LL;
}

/** The message lines of a saved text preset (its three header lines left out). */
std::vector<std::string> presetLines(const std::string& path)
{
    std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(path));
    // A shorter file is returned as it is, since erasing three lines would run past its end.
    if (lines.size() >= 3)
        lines.erase(lines.begin(), lines.begin() + 3);
    return lines;
}

/** Journals the preset listener calls. */
struct PresetJournal : OscPresetManager::Listener
{
    // The calls of all three kinds go into one list, so their order can be checked as well.
    // Durations differ from run to run and are kept apart.
    std::vector<std::string> calls;
    std::vector<double> durations;
    void AboutToLoadPreset(kel::OscInterface&) override { calls.push_back("about"); }
    void PresetLoaded(kel::OscInterface&, const File& file, const std::chrono::duration<double, std::milli>& d) override
    {
        calls.push_back("loaded " + file.GetFullPathName().GetStdString());
        durations.push_back(d.count());
    }
    void PresetSaved(kel::OscInterface&, const File& file) override
    {
        calls.push_back("saved " + file.GetFullPathName().GetStdString());
    }
};

} // namespace

TEST(OscPreset, FormatFollowsTheExtension)
{
    // The files need not exist: the name alone decides, without regard to case, and a name without
    // extension counts as text.
    EXPECT_EQ(OscPresetManager::formatFromExtension(fileOf("/a/b")), OscPresetManager::OscHumanReadable);
    EXPECT_EQ(OscPresetManager::formatFromExtension(fileOf("/a/b.TXT")), OscPresetManager::OscHumanReadable);
    EXPECT_EQ(OscPresetManager::formatFromExtension(fileOf("/a/b.osc")), OscPresetManager::OscBinary);
    EXPECT_EQ(OscPresetManager::formatFromExtension(fileOf("/a/b.Coll")), OscPresetManager::OscCollFile);
    const osc_test::QuietLog quiet;
    const auto failure = FailureOf([] { OscPresetManager::formatFromExtension(fileOf("/a/b.xml")); });
    EXPECT_EQ(failure.message, "unexpected file extension for file \"/a/b.xml\"");
    EXPECT_EQ(failure.unit, "KelOscPresetManager");
    // The unit and the line are compared exactly too, so a change to what the exception carries
    // has to be repeated here.
    EXPECT_EQ(failure.line, 122u);
}

TEST(OscPreset, SaveAndLoadEachFormThroughTheOwner)
{
    // The last name has no extension and is written as "each.txt", the file of the first round,
    // which it replaces.
    for (const char* name : {"each.txt", "each.osc", "each.coll", "each"})
    {
        Mixer source;
        setUp(source);
        ConsoleJournal sourceConsole(source);
        const std::string path = pathOf(name);
        ASSERT_TRUE(source.SavePreset(fileOf(path), String::NewLine(), false)) << name;
        const std::string written = std::string(name) == "each" ? path + ".txt" : path;
        // The name posted is the one written.
        EXPECT_EQ(sourceConsole.lines, (std::vector<std::string>{"0:file saved: \"" + written + "\""}));
        EXPECT_EQ(source.GetPresetManager().GetLastSavedFile().GetFullPathName(), written.c_str());

        // A fresh mixer has none of the values of setUp, so a match below can come only from the
        // file.
        Mixer target;
        ConsoleJournal targetConsole(target);
        EXPECT_TRUE(target.LoadPreset(fileOf(written), 0)) << name;
        EXPECT_EQ(target.gain, 0.5f);
        EXPECT_TRUE(target.mute);
        EXPECT_EQ(target.label, "main");
        // The binary form carries 64-bit integers as 32-bit ones.
        EXPECT_EQ(target.count, std::string(name) == "each.osc" ? -1294967296LL : 3000000000LL) << name;
        // This stops the test before an empty list is indexed.
        ASSERT_EQ(targetConsole.lines.size(), 1u);
        // The loading time varies, so this line is matched against a pattern.
        EXPECT_TRUE(std::regex_match(targetConsole.lines[0],
                                     std::regex("0:file loaded: \"" + written + "\" \\(in [0-9.]+ ms\\)")))
            << targetConsole.lines[0];
        EXPECT_EQ(target.GetPresetManager().GetLastLoadedFile().GetFullPathName(), written.c_str());
        EXPECT_EQ(target.GetPresetManager().GetLastPresetFile().GetFullPathName(), written.c_str());
        // One entry for each of the four state messages: the manager reported that it was loading
        // while each was handled, and no longer does afterwards.
        EXPECT_EQ(target.loadingSeen, std::vector<bool>(4, true));
        EXPECT_FALSE(target.GetPresetManager().IsLoading());
    }

    // oscpack reads the binary preset as one bundle of the four state messages.
    const std::string packet = kel_test::ReadFileBytes(pathOf("each.osc"));
    const osc::ReceivedPacket p(packet.data(), static_cast<osc::osc_bundle_element_size_t>(packet.size()));
    ASSERT_TRUE(p.IsBundle());
    // Joining the addresses into one text checks their number and their order in a single
    // comparison.
    std::string addresses;
    const osc::ReceivedBundle bundle(p);
    for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e)
        addresses += std::string(osc::ReceivedMessage(*e).AddressPattern()) + ";";
    EXPECT_EQ(addresses, "/gain;/mute;/label;/count;");
}

TEST(OscPreset, SaveRefusesUnexpectedExtensionsAndTrashesReplacedFiles)
{
    Mixer mixer;
    PresetJournal journal;
    mixer.GetPresetManager().AddListener(&journal);
    const osc_test::QuietLog quiet;
    EXPECT_THROW(mixer.SavePreset(fileOf(pathOf("state.xml")), String::NewLine(), false), kel::Exception);
    EXPECT_FALSE(fileOf(pathOf("state.xml")).ExistsAsFile());
    // A refused save does not reach the listeners, so the two "saved" entries expected below come
    // from the two good saves.
    EXPECT_TRUE(journal.calls.empty());

    const std::string path = pathOf("replaced.txt");
    ASSERT_TRUE(mixer.SavePreset(fileOf(path), String::NewLine(), false));
    mixer.gain = 2.0f;
    ASSERT_TRUE(mixer.SavePreset(fileOf(path), String::NewLine(), false));
    // The first save had nothing to replace, so the Trash lists the path once, for the version
    // with the earlier gain.
    const std::vector<std::string> trashed = kel_test::TrashListedPaths();
    EXPECT_EQ(std::count(trashed.begin(), trashed.end(), path), 1);
    EXPECT_EQ(presetLines(path)[0], "/gain 2");
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"saved " + path, "saved " + path}));

    // A writer that fails raises and is not remembered.
    WriteBytes(pathOf("blocker"), "x");
    // "blocker" is a regular file, so nothing can be created beneath it.
    EXPECT_THROW(mixer.SavePreset(fileOf(pathOf("blocker/inside.coll")), String::NewLine(), false), kel::Exception);
    EXPECT_EQ(mixer.GetPresetManager().GetLastSavedFile().GetFullPathName(), path.c_str());
}

TEST(OscPreset, LoadReportsUnsupportedMessagesAndStillRemembersTheFile)
{
    const std::string path = pathOf("partly.coll");
    // In the coll form each message has a number and a comma before it and a semicolon after it.
    // The message in the middle is unknown, and the third shows that loading goes on after it.
    WriteBytes(path, "1, /gain 0.25;\n2, /unknown 1;\n3, /label \"b\";\n");
    Mixer mixer;
    ConsoleJournal console(mixer);
    PresetJournal journal;
    mixer.GetPresetManager().AddListener(&journal);
    EXPECT_FALSE(mixer.LoadPreset(fileOf(path), 0));
    EXPECT_EQ(mixer.journal, (std::vector<std::string>{"/gain 0.25", "/label \"b\""}));
    EXPECT_EQ(console.lines, (std::vector<std::string>{"2:when processing \"/unknown 1\". Reason: unsupported message ?"}));
    // The listeners hear "loaded" although LoadPreset returned false: a message that was not
    // handled does not make the load itself fail.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"about", "loaded " + path}));
    ASSERT_EQ(journal.durations.size(), 1u);
    // The listener gets a duration in whole milliseconds, though its type could hold fractions.
    EXPECT_EQ(journal.durations[0], std::floor(journal.durations[0]));
    EXPECT_EQ(mixer.GetPresetManager().GetLastLoadedFile().GetFullPathName(), path.c_str());
}

TEST(OscPreset, FailedLoadsLeaveTheRememberedFiles)
{
    Mixer mixer;
    PresetJournal journal;
    mixer.GetPresetManager().AddListener(&journal);
    const osc_test::QuietLog quiet;

    const auto missing = FailureOf([&] { mixer.LoadPreset(fileOf(pathOf("missing.txt")), 0); });
    EXPECT_EQ(missing.unit, "KelOscPresetManager");
    EXPECT_EQ(missing.line, 212u);
    // A missing file is noticed before the listeners are told, so not even "about" is recorded.
    EXPECT_TRUE(journal.calls.empty());

    // A read error (here UnsupportedFile: a pipe cannot be read) comes back as a plain
    // kel::Exception, logged once.
    const std::string broken = pathOf("pipe.txt");
    // mkfifo does not create the folders above the pipe, so they must exist first.
    fileOf(broken).CreateDirectoryFor();
    ASSERT_EQ(mkfifo(broken.c_str(), 0600), 0);
    std::string caughtType;
    const std::string log = kel_test::LogOf([&] {
        try
        {
            mixer.LoadPreset(fileOf(broken), 0);
        }
        catch (const kel::Exception& e)
        {
            // Catching by reference keeps the real class of the exception, so typeid would give
            // away a derived one such as UnsupportedFile.
            caughtType = typeid(e).name();
        }
    });
    EXPECT_EQ(caughtType, typeid(kel::Exception).name());
    size_t logged = 0;
    // Each search starts one character after the last hit, so every occurrence is counted.
    for (size_t at = log.find("Exception occurred"); at != std::string::npos; at = log.find("Exception occurred", at + 1))
        ++logged;
    EXPECT_EQ(logged, 1u) << log;
    // Here the load had begun: "about" stands without a "loaded" after it, and the loading state
    // must be cleared all the same.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"about"}));
    EXPECT_FALSE(mixer.GetPresetManager().IsLoading());
    EXPECT_EQ(mixer.GetPresetManager().GetLastLoadedFile().GetFullPathName(), File::NonExistent().GetFullPathName());
}

TEST(OscPreset, LoadFromMemoryForgetsTheFile)
{
    Mixer mixer;
    ConsoleJournal console(mixer);
    PresetJournal journal;
    mixer.GetPresetManager().AddListener(&journal);
    OscBundle bundle;
    bundle.AddNewMessage("/gain", 0.75f);
    EXPECT_TRUE(mixer.LoadPresetFrom(bundle, 0));
    EXPECT_EQ(mixer.gain, 0.75f);
    EXPECT_TRUE(console.lines.empty());
    // Listeners are called as for a file, but the path they get is empty, and no console line is
    // posted.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"about", "loaded "}));
    EXPECT_EQ(mixer.GetPresetManager().GetLastPresetFile().GetFullPathName(), "");
}

TEST(OscPreset, PresetMessagesSaveAndLoadByName)
{
    Mixer mixer;
    setUp(mixer);
    ConsoleJournal console(mixer);
    const std::string presets = File::GetSpecialLocation(kel::SpecialLocation::VornPresets).GetFullPathName().GetStdString();

    // A bare name goes to the presets folder and gets ".txt".
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/preset/save", "mypreset"), 0));
    const std::string saved = presets + "/mypreset.txt";
    EXPECT_EQ(console.lines.back(), "0:file saved: \"" + saved + "\"");
    EXPECT_EQ(presetLines(saved), (std::vector<std::string>{"/gain 0.5", "/mute 1", "/label \"main\"", "/count 3000000000"}));

    // A bare name is found again in the presets folder.
    Mixer other;
    // The three addresses load, recall and import take the same path; a name with its extension
    // and a full path work as well.
    EXPECT_TRUE(other.ProcessMessage(MessageOf("/preset/load", "mypreset"), 0));
    EXPECT_EQ(other.label, "main");
    EXPECT_TRUE(other.ProcessMessage(MessageOf("/preset/recall", "mypreset.txt"), 0));
    EXPECT_TRUE(other.ProcessMessage(MessageOf("/preset/import", saved.c_str()), 0));

    // A file of the exact name comes first, in the home folder before the presets folder, and
    // before any name with ".txt" added.
    WriteBytes(kel_test::TemporaryFolder() + "/mypreset", "/label \"bare\"");
    WriteBytes(kel_test::TemporaryFolder() + "/mypreset.txt", "/label \"home\"");
    // Three files could answer to this name now: "mypreset" and "mypreset.txt" at home, and
    // "mypreset.txt" among the presets. The label tells which one was read.
    EXPECT_TRUE(other.ProcessMessage(MessageOf("/preset/load", "mypreset"), 0));
    EXPECT_EQ(other.label, "bare");

    const osc_test::QuietLog quiet;
    // ProcessMessage lets the exception through; only a message handled inside a bundle or file
    // turns it into a console line.
    EXPECT_THROW(other.ProcessMessage(MessageOf("/preset/load", "nothing"), 0), kel::exceptions::NoSuchFile);

    // The end-of-line text serves the text form only.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/preset/store", "p.coll", ","), 0));
    EXPECT_EQ(kel_test::ReadFileBytes(presets + "/p.coll"),
              "1, /gain 0.5;\n2, /mute 1;\n3, /label \"main\";\n4, /count 3000000000;\n");
    // The given text stands between messages, so the last of the four lines ends without a
    // semicolon.
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/preset/export", "semi", ";"), 0));
    EXPECT_EQ(presetLines(presets + "/semi.txt"),
              (std::vector<std::string>{"/gain 0.5;", "/mute 1;", "/label \"main\";", "/count 3000000000"}));

    // Wrong arguments are not preset messages.
    EXPECT_FALSE(mixer.ProcessMessage(OscMessage(OscAddressPattern("/preset/save")), 0));
    OscMessage number{OscAddressPattern("/preset/load")};
    number.Add(3);
    EXPECT_FALSE(mixer.ProcessMessage(number, 0));
    OscMessage three = MessageOf("/preset/save", "a", "b");
    three.Add(String("c"));
    EXPECT_FALSE(mixer.ProcessMessage(three, 0));
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/preset/load", "a", "b"), 0));
    EXPECT_FALSE(mixer.ProcessMessage(MessageOf("/preset/other", "a"), 0));
}

TEST(OscPreset, PresetWithSnapshotsRecreatesThem)
{
    Mixer mixer;
    setUp(mixer);
    // The snapshots hold different gains, 0.5 and then 1, so a mix-up between them would show in
    // the comparison at the end.
    mixer.GetSnapshotManager().AddNewSnapshot(true);
    mixer.gain = 1.0f;
    mixer.GetSnapshotManager().AddNewSnapshot(true);
    ASSERT_TRUE(mixer.ProcessMessage(MessageOf("/preset/export/withsnapshots", pathOf("with.txt").c_str()), 0));
    const std::vector<std::string> lines = presetLines(pathOf("with.txt"));
    // Four state lines come first, and then the number and the indices of the snapshots. The state
    // saved is the current one, with gain 1.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "/gain 1");
    EXPECT_EQ(lines[4], "/snapshot/number 2");
    EXPECT_EQ(lines[5], "/snapshot/indices 1 2");

    Mixer copy;
    EXPECT_TRUE(copy.LoadPreset(fileOf(pathOf("with.txt")), 0));
    EXPECT_EQ(copy.gain, 1.0f);
    // Comparing the snapshots as text covers their contents and their order without naming each
    // value.
    EXPECT_EQ(copy.GetSnapshotManager().GetAsOscBundle().ToString(String::NewLine()),
              mixer.GetSnapshotManager().GetAsOscBundle().ToString(String::NewLine()));
}

TEST(OscPreset, PresetThatLoadsItselfStopsAtSixteenLevels)
{
    const std::string path = pathOf("self.txt");
    WriteBytes(path, "/gain 1\n/preset/load \"" + path + "\"\n");
    Mixer mixer;
    ConsoleJournal console(mixer);
    const osc_test::QuietLog quiet;
    EXPECT_FALSE(mixer.LoadPreset(fileOf(path), 0));
    // Each level sets the gain once before it loads the file again. Sixteen entries therefore mean
    // that sixteen levels ran and the seventeenth was refused.
    EXPECT_EQ(mixer.journal.size(), 16u);
    ASSERT_FALSE(console.lines.empty());
    EXPECT_NE(console.lines.front().find("more than 16 levels deep"), std::string::npos) << console.lines.front();
}

namespace
{
/** The names in the folder, sorted. */
std::vector<std::string> namesIn(const std::string& folder)
{
    // find prints names relative to the folder and leaves the folder itself out. It gives no fixed
    // order, hence the sort. Files in subfolders are listed too, so leftovers at any depth would
    // appear.
    int status = -1;
    std::vector<std::string> names =
        kel_test::SplitLines(kel_test::RunProgram({"find", folder, "-mindepth", "1", "-printf", "%P\\n"}, &status));
    std::sort(names.begin(), names.end());
    return names;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The length is checked first: for a text shorter than the ending the subtraction would wrap
    // round to a huge position, and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A fingerprint of the contents: md5sum prints 32 hexadecimal digits before the name. A path with
// a backslash or a line break would put a backslash in front of them, so such names do not belong
// here.
std::string md5sum(const std::string& path)
{
    int status = -1;
    const std::string out = kel_test::RunProgram({"md5sum", path}, &status);
    EXPECT_EQ(status, 0) << path;
    return out.substr(0, 32);
}
} // namespace

/** A save that cannot be written in full (the writers' size limit standing for a full disk)
    leaves the earlier file as it was, in every form, and says which file failed and why. */
TEST(OscPreset, FailedSaveLeavesTheEarlierFileAndSaysWhy)
{
    for (const char* name : {"full.txt", "full.coll", "full.osc"})
    {
        // The text after the fifth character is the extension, so "full.txt" gets the folder
        // "full-txt". A folder for each form lets namesIn expect exactly one name.
        const std::string folder = kel_test::TemporaryFolder() + "/full-" + std::string(name).substr(5);
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(File(String(folder.c_str())).CreateDirectory());
        Mixer mixer;
        setUp(mixer);
        ASSERT_TRUE(mixer.SavePreset(fileOf(path), String::NewLine(), false)) << name;
        const std::string before = md5sum(path);
        const std::vector<std::string> trashedBefore = kel_test::TrashListedPaths();

        // The label alone is twice the limit of 4,000 bytes set below, so no form can fit. The
        // journal is attached after the first save, which keeps that save's "file saved" line out
        // of it.
        mixer.label = kel::String(std::string(8000, 'x'));
        ConsoleJournal console(mixer);
        {
            // The limit holds for this block alone; the save after it needs to write more than
            // 4,000 bytes.
            const kel_test::FileSizeLimit limit(4000);
            const osc_test::QuietLog quiet;
            const auto failure = FailureOf([&] { mixer.SavePreset(fileOf(path), String::NewLine(), false); });
            EXPECT_EQ(failure.message, "Error writing file \"" + path + "\" (File too large)") << name;
            // Through a message: one error, the failure's text, and no "unsupported message".
            OscBundle save;
            save.Add(MessageOf("/preset/save", path.c_str()));
            EXPECT_FALSE(mixer.ProcessMessageOrBundle(save, 0));
        }
        // Two saves failed but there is one line: the direct call raised its error to the caller,
        // and the message posted its own.
        ASSERT_EQ(console.lines.size(), 1u) << name;
        EXPECT_TRUE(endsWith(console.lines[0], "Reason: Error writing file \"" + path + "\" (File too large)"))
            << console.lines[0];
        // rfind with position 0 can match only at the start, so a result of 0 means that the line
        // begins with this text. Other tests here use the same form.
        EXPECT_EQ(console.lines[0].rfind("2:when processing \"/preset/save ", 0), 0u) << console.lines[0];
        EXPECT_EQ(md5sum(path), before) << name;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{name}) << "no temporary file stays";
        EXPECT_EQ(kel_test::TrashListedPaths(), trashedBefore) << name;

        // Once it fits, the new file replaces the earlier one, which goes to the Trash.
        ASSERT_TRUE(mixer.SavePreset(fileOf(path), String::NewLine(), false)) << name;
        EXPECT_NE(md5sum(path), before);
        const std::vector<std::string> trashed = kel_test::TrashListedPaths();
        EXPECT_EQ(std::count(trashed.begin(), trashed.end(), path), 1) << name;
        Mixer target;
        ASSERT_TRUE(target.LoadPreset(fileOf(path), 0)) << name;
        // The complete label came back, so the successful save was not cut at the earlier limit.
        EXPECT_EQ(target.label.GetLength(), 8000u) << name;
    }
}

/** A file that cannot be opened names the file and the system's reason, for presets and snapshots. */
TEST(OscPreset, OpenFailuresGiveTheReason)
{
    const std::string folder = kel_test::TemporaryFolder() + "/unopened";
    ASSERT_TRUE(File(String(folder.c_str())).CreateDirectory());
    const std::string loop = folder + "/loop.txt";
    // A link that points to itself can never be resolved, and opening it gives the third reason
    // below.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    struct Case
    {
        std::string path;
        const char* reason;
    };
    // Each case fails for a different reason of the system: a folder that does not exist, a name
    // beyond the 255 bytes a file name may have, and the looping link.
    const std::vector<Case> cases = {
        {folder + "/missing/p.coll", "No such file or directory"},
        {folder + "/" + std::string(300, 'n') + ".txt", "File name too long"},
        {loop, "Too many levels of symbolic links"},
    };
    Mixer mixer;
    ConsoleJournal console(mixer);
    const osc_test::QuietLog quiet;
    for (const Case& c : cases)
    {
        const std::string expected = "Could not open file \"" + c.path + "\". Unsupported format? (" + c.reason + ")";
        EXPECT_EQ(FailureOf([&] { mixer.SavePreset(fileOf(c.path), String::NewLine(), false); }).message, expected);
        // The journal is shared by all cases, so lines of the case before must go.
        console.lines.clear();
        OscBundle exports;
        exports.Add(MessageOf("/snapshot/export", c.path.c_str()));
        EXPECT_FALSE(mixer.ProcessMessageOrBundle(exports, 0));
        ASSERT_EQ(console.lines.size(), 1u) << c.path;
        EXPECT_TRUE(endsWith(console.lines[0], "Reason: " + expected)) << console.lines[0];
        EXPECT_EQ(console.lines[0].rfind("2:when processing \"/snapshot/export ", 0), 0u) << console.lines[0];
    }
    // The failed attempts created nothing; the link made by the test is still the only entry.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"loop.txt"});
}

/** A path holding line breaks stays on the header line that names it, so the file reads back. */
TEST(OscPreset, LineBreaksOfThePathStayInTheHeader)
{
    Mixer mixer;
    setUp(mixer);
    // The second name also holds a slash, so "cr" with its carriage return is a folder. The third
    // has no extension and gets ".txt", which is why the path is then taken from the manager.
    for (const char* name : {"two\nlines.txt", "cr\r/#hash[x\xc3\xa9.txt", "a\n#b"})
    {
        const std::string path = pathOf(name);
        ASSERT_TRUE(mixer.SavePreset(fileOf(path), String::NewLine(), false)) << name;
        const std::string written = mixer.GetPresetManager().GetLastSavedFile().GetFullPathName().GetStdString();
        std::string oneLine = written;
        // Each line break becomes one space. Left in the header, it would put the rest of the path
        // on a line of its own, to be read as a message.
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
        const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(written));
        // Three header lines and four messages make seven.
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[0], "# File \"" + oneLine + "\"");
        EXPECT_EQ(presetLines(written).size(), 4u) << name;
        Mixer target;
        ConsoleJournal console(target);
        EXPECT_TRUE(target.LoadPreset(fileOf(written), 0)) << name;
        EXPECT_EQ(target.label, "main");
        // The single line is the news of the load: nothing of the header was taken for a message.
        EXPECT_EQ(console.lines.size(), 1u) << name;
    }
}

TEST(OscPreset, PresetThatLoadsItselfTwiceStopsWithOneError)
{
    // Each level loads the file twice: the first refusal stops the whole load, not just its branch.
    const std::string path = pathOf("fanout.txt");
    const std::string load = "/preset/load \"" + path + "\"";
    WriteBytes(path, "/gain 1\n" + load + "\n" + load + "\n");
    Mixer mixer;
    ConsoleJournal console(mixer);
    const osc_test::QuietLog quiet;
    EXPECT_FALSE(mixer.LoadPreset(fileOf(path), 0));
    // If a refusal ended only its own branch, the doubling at each level would give 1 + 2 + 4 and
    // so on up to 2^15, or 65,535 gains. Sixteen shows that the first refusal ended everything.
    EXPECT_EQ(mixer.journal.size(), 16u);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"2:when processing \"" + load
                                                       + "\". Reason: presets and snapshots replayed within one "
                                                         "another more than 16 levels deep"}));
}

TEST(OscPreset, OneErrorOfABadLineStaysAFewConsoleLines)
{
    // A 100 MB line, an escape sequence and a name holding one: each error shows its control
    // bytes as \xhh and quotes at most 1,000 bytes of the message.
    const std::string path = pathOf("garbage.txt");
    {
        // Written a megabyte at a time: no 100 MB text is made here.
        WriteBytes(path, "/unknown ");
        // Appending continues the line that WriteBytes began, so the whole text becomes the
        // argument of one message.
        std::ofstream file(path, std::ios::binary | std::ios::app);
        const std::string megabyte(1u << 20, 'x');
        for (int i = 0; i < 100; ++i)
            file << megabyte;
        file << "\n/unknown \x1b[2J\x1b]0;title\x07\n/preset/load \"\x1b[31m.txt\"\n";
    }
    Mixer mixer;
    ConsoleJournal console(mixer);
    const osc_test::QuietLog quiet;
    EXPECT_FALSE(mixer.LoadPreset(fileOf(path), 0));
    ASSERT_EQ(console.lines.size(), 3u);
    // The message has ten bytes up to and including the opening quote, so 990 more make the 1,000
    // that are shown. The total is 10 + 104,857,600 + 1 for the closing quote.
    EXPECT_EQ(console.lines[0], "2:when processing \"/unknown \"" + std::string(990, 'x')
                                    + " ...\" (104857611 bytes). Reason: unsupported message ?");
    EXPECT_EQ(console.lines[1],
              "2:when processing \"/unknown \"\\x1b[2J\\x1b]0;title\\x07\"\". Reason: unsupported message ?");
    // The beginning of the line is enough here: it shows the escaped name, whatever the reason
    // says after it.
    EXPECT_EQ(console.lines[2].rfind("2:when processing \"/preset/load \"\\x1b[31m.txt\"\". Reason: ", 0), 0u)
        << console.lines[2];
    for (const std::string& line : console.lines)
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

TEST(OscPreset, AnExportNamingAZeroByteWritesNothing)
{
    // Only a text file gives a name a 0 byte (a binary packet's strings end at one). The system
    // would take such a name cut there: each export of the file is refused, before a folder is
    // made, and the rest of the file is handled.
    const std::string path = pathOf("zero.txt");
    static const char text[] = "/snapshot/add\n/snapshot/export \"~/a\0b/x.txt\"\n/snapshot/1/export \"~/c\0.txt\"\n"
                               "/preset/export \"~/d\0.txt\"\n/gain 1\n";
    // The length comes from the array, since measuring the text as a C string would stop at the
    // first zero byte. One is taken off for the terminator.
    WriteBytes(path, std::string(text, sizeof(text) - 1));
    Mixer mixer;
    ConsoleJournal console(mixer);
    const osc_test::QuietLog quiet;
    EXPECT_FALSE(mixer.LoadPreset(fileOf(path), 0));
    // The gain is the last line of the file, so it shows that the load went on past the three
    // refused exports.
    EXPECT_EQ(mixer.gain, 1.0f);
    EXPECT_EQ(console.lines.size(), 3u);
    for (const std::string& line : console.lines)
        EXPECT_NE(line.find("(Invalid argument)"), std::string::npos) << line;
    // These are the names the system would have seen if the paths had been cut at the zero byte.
    for (const char* name : {"a", "c", "d"})
        EXPECT_FALSE(std::filesystem::exists(kel_test::TemporaryFolder() + "/" + name)) << name;
}

TEST(OscPreset, NumbersBeyondADoubleAreInfiniteAndRefusedWhereAnIntegerIsExpected)
{
    // "/count" takes an integer: 1e500 used to read as 0 and set it silently.
    const std::string path = pathOf("overflow.txt");
    WriteBytes(path, "/count 1e500\n/count -1e500\n/count 1e39\n/gain 1e-500\n");
    Mixer mixer;
    // Both start away from zero, so a count silently set to 0 would be noticed, and the gain going
    // to 0 is a real change.
    mixer.count = 7;
    mixer.gain = 3.0f;
    ConsoleJournal console(mixer);
    const osc_test::QuietLog quiet;
    EXPECT_FALSE(mixer.LoadPreset(fileOf(path), 0));
    EXPECT_EQ(mixer.count, 7);
    EXPECT_EQ(mixer.gain, 0.0f);
    // 1e39 would fit in a double but is beyond the largest float, about 3.4e38, and arrives as
    // infinity too. 1e-500 is too small for either and becomes 0, which the gain accepts.
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "2:when processing \"/count inf\". Reason: unsupported message ?",
                                 "2:when processing \"/count -inf\". Reason: unsupported message ?",
                                 "2:when processing \"/count inf\". Reason: unsupported message ?",
                             }));
}

TEST(OscPreset, NestedReplaysStopWholeAtTheirMessageBound)
{
    // A loads B three times, B loads C three times, C sets the gain 40,000 times: 360,000
    // messages of nested files asked for. The messages of the replays within A are counted (B's
    // rows too); the 100,001st stops them all, with one error where A's replay stands.
    const std::string a = pathOf("nest-a.txt"), b = pathOf("nest-b.txt"), c = pathOf("nest-c.txt");
    WriteBytes(c, Repeated("/gain 1\n", 40000));
    WriteBytes(b, Repeated(LoadLine(c), 3));
    WriteBytes(a, Repeated(LoadLine(b), 3));
    Mixer mixer;
    const osc_test::QuietLog quiet;
    const std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf("/preset/import", a.c_str()));
    // The first two loads of C run in full and the third is cut short. These 99,997 gains and the
    // three rows of B that load C make 100,000 messages; the next one goes over the bound.
    EXPECT_EQ(mixer.journal.size(), 40000u + 40000u + 19997u);
    // Two complete loads of C and the error. Neither the load that was cut short nor those around
    // it post a line of their own.
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lines[i].rfind("0:file loaded: \"" + c + "\"", 0), 0u) << lines[i];
    EXPECT_EQ(lines[2], "2:when processing \"/preset/load \"" + b
                            + "\"\". Reason: presets and snapshots replayed within one another handled more than "
                              "100000 messages for one message");
}

TEST(OscPreset, ConsoleLinesOfOneReplayStopWholeAtTheirBound)
{
    // 1,000 lines, then the one error that stops the replay: from files whose rows fail (A loads
    // B 100 times, B loads C 99 times, C holds 100 unknown messages: 999,900 errors asked for),
    // and from a fan-out of honest files that each post "file loaded" (10 x 10 x 10 x 10).
    const std::string c = pathOf("lines-c.txt"), b = pathOf("lines-b.txt"), a = pathOf("lines-a.txt");
    WriteBytes(c, Repeated("/foo 1\n", 100));
    WriteBytes(b, Repeated(LoadLine(c), 99));
    WriteBytes(a, Repeated(LoadLine(b), 100));
    std::vector<std::string> fanOut = {pathOf("fan-4.txt"), pathOf("fan-3.txt"), pathOf("fan-2.txt"), pathOf("fan-1.txt")};
    WriteBytes(fanOut[0], "/gain 1\n");
    // Each file loads the one before it ten times, so fan-1, the last in the list, is where the
    // replay starts and fan-4 holds the one real message.
    for (size_t level = 1; level < fanOut.size(); ++level)
        WriteBytes(fanOut[level], Repeated(LoadLine(fanOut[level - 1]), 10));

    const osc_test::QuietLog quiet;
    const std::string reason = "Reason: presets and snapshots replayed for one message posted more than 1000 console lines";
    {
        Mixer mixer;
        const std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf("/preset/recall", a.c_str()));
        ASSERT_EQ(lines.size(), 1001u);
        EXPECT_EQ(lines[0], "2:when processing \"/foo 1\". Reason: unsupported message ?");
        EXPECT_EQ(lines[100], "2:when processing \"/preset/load \"" + c + "\"\". Reason: not every message of \"" + c
                                  + "\" was handled");
        EXPECT_EQ(lines[1000], "2:when processing \"/preset/load \"" + b + "\"\". " + reason);
    }
    {
        Mixer mixer;
        const std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf("/preset/import", fanOut[3].c_str()));
        ASSERT_EQ(lines.size(), 1001u);
        EXPECT_EQ(lines[10].rfind("0:file loaded: \"" + fanOut[1] + "\"", 0), 0u) << lines[10];
        EXPECT_EQ(lines[1000], "2:when processing \"/preset/load \"" + fanOut[2] + "\"\". " + reason);
        // A complete load of fan-2 posts 10 x 11 + 1 = 111 lines and sets the gain 100 times. Nine
        // of them make 999 lines and 900 gains, so the replay stops well before all 1,000 gains.
        EXPECT_LT(mixer.journal.size(), 1000u);
    }
}

TEST(OscPreset, AFileOfManyMessagesIsNotNestedAndLoadsWhole)
{
    // The bounds are on what nesting multiplies: the file's own 120,000 messages all act.
    const std::string path = pathOf("long.txt");
    // Four messages repeated 30,000 times are more than the 100,000 allowed to nested replays.
    WriteBytes(path, Repeated("/gain 1\n/mute 1\n/label \"a\"\n/count 7\n", 30000));
    Mixer mixer;
    const std::vector<std::string> lines = osc_test::LinesOf(mixer, MessageOf("/preset/import", path.c_str()));
    EXPECT_EQ(mixer.journal.size(), 120000u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("0:file loaded: \"" + path + "\"", 0), 0u) << lines[0];
}

TEST(OscPreset, ALoadWhoseMessagesFailIsOneErrorNamingTheFile)
{
    // Handled, so never "unsupported": each failing row, then the load with its file; through
    // every load message, in a bundle as a packet brings them.
    const std::string path = pathOf("some-fail.txt");
    WriteBytes(path, "/gain 0.25\n/unknown 1\n");
    const osc_test::QuietLog quiet;
    for (const char* address : {"/preset/import", "/preset/recall", "/preset/load"})
    {
        Mixer mixer;
        EXPECT_EQ(osc_test::LinesOf(mixer, MessageOf(address, path.c_str())),
                  (std::vector<std::string>{"2:when processing \"/unknown 1\". Reason: unsupported message ?",
                                            "2:when processing \"" + std::string(address) + " \"" + path
                                                + "\"\". Reason: not every message of \"" + path + "\" was handled"}))
            << address;
        // The message before the failing one keeps its effect: a load with errors is not undone.
        EXPECT_EQ(mixer.gain, 0.25f);
    }

    // A load stopped by a replay bound: the one error where it stopped.
    const std::string self = pathOf("self-import.txt");
    WriteBytes(self, "/gain 1\n" + LoadLine(self));
    Mixer mixer;
    // The levels above the refusal add no "not every message" lines, unlike a load whose own rows
    // failed.
    EXPECT_EQ(osc_test::LinesOf(mixer, MessageOf("/preset/import", self.c_str())),
              (std::vector<std::string>{"2:when processing \"/preset/load \"" + self
                                        + "\"\". Reason: presets and snapshots replayed within one another more "
                                          "than 16 levels deep"}));
}

TEST(OscPreset, ErrorsQuoteAThousandBytesOfTheirInputWhateverItsWords)
{
    // A 100,000-byte name: the message and the path in the reason each quoted capped, in the
    // console line and in the library's log line.
    Mixer mixer;
    const std::string name(100000, 'x');
    std::vector<std::string> lines;
    const std::string log = kel_test::LogOf([&] { lines = osc_test::LinesOf(mixer, MessageOf("/preset/save", name.c_str())); });
    ASSERT_EQ(lines.size(), 1u);
    // The message up to its opening quote is 14 bytes, so 986 characters of the name fill the
    // 1,000. The full length is 14 + 100,000 + 1.
    EXPECT_EQ(lines[0].rfind("2:when processing \"/preset/save \"" + std::string(986, 'x') + " ...\" (100015 bytes). "
                             "Reason: ",
                             0),
              0u)
        << lines[0].substr(0, 1100);
    // The name can appear twice, in the message and in the path of the reason, so both shortened
    // quotes together must stay within 2,000.
    EXPECT_LE(std::count(lines[0].begin(), lines[0].end(), 'x'), 2000) << lines[0];
    EXPECT_LT(lines[0].size(), 2300u);
    EXPECT_FALSE(log.empty());
    for (const std::string& line : kel_test::SplitLines(log))
        EXPECT_LT(line.size(), 3100u) << line.substr(0, 200);

    // A reason that holds the words "when processing " is still shown with its message.
    const std::string evil = "when processing evil.txt";
    const osc_test::QuietLog quiet;
    const std::vector<std::string> missing = osc_test::LinesOf(mixer, MessageOf("/preset/import", evil.c_str()));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].rfind("2:when processing \"/preset/import \"" + evil + "\"\". Reason: Could not find file \"", 0),
              0u)
        << missing[0];
}

/** A preset saved under a name without extension, in every form, is loaded by the same name. */
TEST(OscPreset, SavedNameIsLoadedByTheSameNameInEveryForm)
{
    Mixer mixer;
    setUp(mixer);
    const std::string home = kel_test::TemporaryFolder();
    const std::string folder = home + "/forms";
    ASSERT_TRUE(File(String(folder.c_str())).CreateDirectory());
    // This folder has a colon in its name and must be there for the row "~/v:/x", which puts a
    // file inside it.
    ASSERT_TRUE(File(String((home + "/v:").c_str())).CreateDirectory());
    const struct
    {
        std::string name;
        std::string written;
    } rows[] = {{"~/tx", home + "/tx.txt"},
                // A name beginning with '~' is never in Max's volume form.
                {"~/a:b", home + "/a:b.txt"},
                {"~/v:/x", home + "/v:/x.txt"},
                {folder + "/v:b", folder + "/v:b.txt"},
                {folder + "/abs", folder + "/abs.txt"},
                {"\" " + folder + "/quoted \"", folder + "/quoted.txt"},
                {"plain", File::GetSpecialLocation(kel::SpecialLocation::VornPresets).GetFullPathName().GetStdString() +
                              "/plain.txt"}};
    // Every name is saved and loaded again exactly as given, while the console shows the path
    // really used. The quoted row loses its quotes and the spaces inside them; the bare one ends
    // up in the presets folder.
    for (const auto& row : rows)
    {
        ConsoleJournal console(mixer);
        EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/preset/export", row.name.c_str()), 0)) << row.name;
        EXPECT_EQ(console.lines.back(), "0:file saved: \"" + row.written + "\"");
        Mixer other;
        ConsoleJournal loads(other);
        EXPECT_TRUE(other.ProcessMessage(MessageOf("/preset/load", row.name.c_str()), 0)) << row.name;
        EXPECT_EQ(other.label, "main") << row.name;
        ASSERT_FALSE(loads.lines.empty());
        EXPECT_EQ(loads.lines.back().rfind("0:file loaded: \"" + row.written + "\" (in ", 0), 0u) << loads.lines.back();
    }
    // Neither the name nor the name with ".txt": the name is not found.
    Mixer other;
    const osc_test::QuietLog quiet;
    // The error repeats the name as it was asked for, not the last name tried with ".txt" added.
    EXPECT_EQ(FailureOf([&] { other.ProcessMessage(MessageOf("/preset/load", (folder + "/none").c_str()), 0); }).message,
              "Could not find file \"" + folder + "/none\"");
}

/** Replacing a preset keeps what the user set: its permission bits, and a symbolic link, which is
    written through; a link to nothing is refused and stays as it was. */
TEST(OscPreset, ReplacedPresetKeepsItsModeAndLinks)
{
    Mixer mixer;
    setUp(mixer);
    const std::string folder = kel_test::TemporaryFolder() + "/kept";
    ASSERT_TRUE(File(String((folder + "/real").c_str())).CreateDirectory());
    const std::string path = folder + "/private.txt";
    WriteBytes(path, "/label \"earlier\"\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/preset/export", path.c_str()), 0));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits and drops those for the kind of file, which stat returns
    // in the same field.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(presetLines(path).size(), 4u);

    const std::string target = folder + "/real/linked.txt";
    WriteBytes(target, "/label \"earlier\"\n");
    const std::string link = folder + "/link.txt";
    // The link's target is relative, so it is resolved from the folder of the link and not from
    // the current one.
    ASSERT_EQ(symlink("real/linked.txt", link.c_str()), 0);
    EXPECT_TRUE(mixer.ProcessMessage(MessageOf("/preset/export", link.c_str()), 0));
    // lstat describes the link itself; stat would follow it and could not tell whether a regular
    // file had taken its place.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(presetLines(target).size(), 4u);
    const std::vector<std::string> trashed = kel_test::TrashListedPaths();
    // The earlier version goes to the Trash under the path of the real file, because that is the
    // file being replaced.
    EXPECT_EQ(std::count(trashed.begin(), trashed.end(), target), 1);
    EXPECT_EQ(std::count(trashed.begin(), trashed.end(), link), 0);

    const std::string dangling = folder + "/dangling.txt";
    ASSERT_EQ(symlink("real/gone.txt", dangling.c_str()), 0);
    const osc_test::QuietLog quiet;
    EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/preset/export", dangling.c_str()), 0); }).message,
              "Error writing file \"" + dangling + "\" (dangling symbolic link)");
    // The link must survive, and the file it names must not be created through it.
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(folder + "/real/gone.txt"));
}

/** A save that fails removes the folders it made for the file. */
TEST(OscPreset, FailedSaveRemovesTheFoldersItMade)
{
    Mixer mixer;
    setUp(mixer);
    // A label of 4,000 bytes is well beyond the limit of 1,000 set below, so the write fails after
    // the folders have been made.
    mixer.label = kel::String(std::string(4000, 'x'));
    const std::string base = kel_test::TemporaryFolder() + "/nested";
    ASSERT_TRUE(File(String(base.c_str())).CreateDirectory());
    std::string deep = base;
    for (int i = 0; i < 20; ++i)
        deep += "/level" + std::to_string(i);
    const osc_test::QuietLog quiet;
    {
        const kel_test::FileSizeLimit limit(1000);
        EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf("/preset/export", (deep + "/p").c_str()), 0); }).message,
                  "Error writing file \"" + deep + "/p.txt\" (File too large)");
    }
    // All twenty levels are gone, and no partly written file remains. The base folder was there
    // before the save, so it is kept.
    EXPECT_TRUE(std::filesystem::is_empty(base));
}

/** On a read-only disk a save into a missing folder says so (a real small disk, as root only). */
TEST(OscPreset, ReadOnlyDiskGivesItsReason)
{
    kel_test::SmallTmpfs disk("read-only-presets", "size=200k");
    if (!disk.IsMounted())
        GTEST_SKIP() << disk.WhyNot();
    ASSERT_TRUE(disk.SetReadOnly(true));
    Mixer mixer;
    mixer.ProcessMessage(MessageOf("/snapshot/add"), 0);
    const osc_test::QuietLog quiet;
    // The folder "sub" is missing and cannot be made on a read-only disk, so the save fails before
    // there is a file to write. The name has no extension, and the error shows it with the ".txt"
    // that was added.
    const std::string file = disk.Path() + "/sub/p";
    for (const char* address : {"/preset/export", "/snapshot/export"})
        EXPECT_EQ(FailureOf([&] { mixer.ProcessMessage(MessageOf(address, file.c_str()), 0); }).message,
                  "Could not open file \"" + file + ".txt\". Unsupported format? (Read-only file system)")
            << address;
    ASSERT_TRUE(disk.SetReadOnly(false));
}
