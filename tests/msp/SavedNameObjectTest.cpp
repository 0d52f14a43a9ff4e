// Every name a save of vorn5.vavozuzov.ovize~ completes loads back by that same name, whichever
// save wrote it and whichever load reads it: the saves and loads typed into the box or sent in a
// "FullPacket" (the snapshot ones only there, their typed messages being the inspector windows'),
// in every form of name: bare, '~', absolute, with and without ".txt", names whose file name
// starts with ".", and names holding a ':' or ":/" (never Max's volume form after '~' or '/').
// A name that gives no file is refused by every save, and nothing is written.

#include "MaxSimHost.h"
#include "ObjectState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using maxsim::Atom;
using maxsim::ConsoleKind;

namespace
{
const std::string className = "vorn5.vavozuzov.ovize~";

class SavedName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        box = host->CreateBox(className + " @speakers 2");
        ASSERT_NE(box, nullptr);
        host->PumpDeferred();
        mkdir(absolute.c_str(), 0777);
        // Folders whose names look like Max's volume form, for the names "~/v:/..." and ".../v:/...".
        mkdir((home + "/v:").c_str(), 0777);
        mkdir((absolute + "/v:").c_str(), 0777);
    }

    /** A typed message with one symbol, and what it deferred; the console lines it made. */
    std::vector<maxsim::ConsoleLine> type(const std::string& selector, const std::string& name)
    {
        const uint64_t before = host->GetSequence();
        host->Send(box, selector, {Atom::Symbol(name)});
        host->PumpDeferred();
        return host->GetConsole(before);
    }

    /** Messages of one symbol each, in one "FullPacket"; the console lines they made. An empty
        symbol is no argument, unless emptyIsAName. */
    std::vector<maxsim::ConsoleLine> packet(const std::vector<std::pair<std::string, std::string>>& messages,
                                            bool emptyIsAName = false)
    {
        const uint64_t before = host->GetSequence();
        const std::vector<char> bytes = msp_test::BundleOf(messages, emptyIsAName);
        msp_test::SendFullPacket(*host, box, bytes);
        host->PumpDeferred();
        return host->GetConsole(before);
    }

    int order() { return msp_test::SweepOrder(*host, box); }

    const std::string home = kel_test::TemporaryFolder();
    const std::string absolute = home + "/abs";
    const std::string presets = home + "/Documents/Tarno/vorn/presets";
    std::unique_ptr<maxsim::Host> host;
    t_object* box = nullptr;
};

std::string errorsOf(const std::vector<maxsim::ConsoleLine>& lines)
{
    std::string errors;
    for (const maxsim::ConsoleLine& line : lines)
        if (line.kind == ConsoleKind::error)
            errors += line.text + "\n";
    return errors;
}

/** The file that a "file saved: " or "file loaded: " line names, empty without one. */
std::string named(const std::vector<maxsim::ConsoleLine>& lines, const std::string& verb)
{
    const std::string start = "file " + verb + ": \"";
    for (const maxsim::ConsoleLine& line : lines)
        if (line.text.rfind(start, 0) == 0)
            return line.text.substr(start.size(), line.text.find('"', start.size()) - start.size());
    return std::string();
}

/** The forms of a name: the name given, and the file a save of it writes, from the folder of a
    relative name (the home folder for the typed "/preset/export", the presets folder for the
    others). */
struct NameForm
{
    std::string name;
    std::string file;
    bool relative;
};

std::vector<NameForm> nameForms(const std::string& home, const std::string& absolute, const std::string& stem)
{
    return {{stem, stem + ".txt", true},
            {stem + ".txt", stem + ".txt", true},
            {"." + stem, "." + stem + ".txt", true},
            {stem + ":1", stem + ":1.txt", true}, // a lone ':' keeps a name relative
            {"~/" + stem, home + "/" + stem + ".txt", false},
            {"~/" + stem + ".txt", home + "/" + stem + ".txt", false},
            {"~/." + stem, home + "/." + stem + ".txt", false},
            {"~/" + stem + ":1", home + "/" + stem + ":1.txt", false},
            {"~/" + stem + ":1.txt", home + "/" + stem + ":1.txt", false},
            {"~/v:/" + stem, home + "/v:/" + stem + ".txt", false},
            {absolute + "/" + stem, absolute + "/" + stem + ".txt", false},
            {absolute + "/" + stem + ".txt", absolute + "/" + stem + ".txt", false},
            {absolute + "/." + stem, absolute + "/." + stem + ".txt", false},
            {absolute + "/" + stem + ":1", absolute + "/" + stem + ":1.txt", false},
            {absolute + "/v:/" + stem, absolute + "/v:/" + stem + ".txt", false}};
}

/** A failure for each of the paths that exists, which is then removed. */
void expectNoneWritten(const std::vector<std::string>& paths, const std::string& row)
{
    for (const std::string& path : paths)
        if (access(path.c_str(), F_OK) == 0)
        {
            ADD_FAILURE() << row << " wrote " << path;
            unlink(path.c_str());
        }
}
} // namespace

/** Each preset save, in each form of name, then each preset load by that same name, typed (the
    typed "/preset/load" is the host binding's look-up, the others the interface's) and in a
    "FullPacket": the load finds the file the save wrote and restores the state. The file is
    removed after each save's rows, so that no earlier file answers a later load. */
TEST_F(SavedName, EveryPresetSaveLoadsBackByItsNameThroughEveryLoad)
{
    const std::vector<std::string> saves = {"/preset/export", "/preset/save", "/preset/export/withsnapshots"};
    const std::vector<std::string> loads = {"/preset/load", "/preset/import", "/preset/recall"};
    int stem = 0;
    for (const std::string& save : saves)
        for (const NameForm& form : nameForms(home, absolute, "p" + std::to_string(++stem)))
        {
            // The typed export is the host binding's: a relative name goes to the home folder.
            const std::string folder = save == "/preset/export" ? home : presets;
            const std::string written = form.relative ? folder + "/" + form.file : form.file;
            host->Send(box, "/sweep/order", {Atom::Long(13)});
            const auto saved = type(save, form.name);
            ASSERT_EQ(named(saved, "saved"), written) << save << " " << form.name << "\n" << errorsOf(saved);
            for (const std::string& load : loads)
                for (const bool inPacket : {false, true})
                {
                    const std::string how = inPacket ? " in a FullPacket" : " typed";
                    host->Send(box, "/sweep/order", {Atom::Long(15)});
                    const auto loaded = inPacket ? packet({{load, form.name}}) : type(load, form.name);
                    EXPECT_EQ(named(loaded, "loaded"), written)
                        << save << " " << form.name << " then " << load << how << "\n" << errorsOf(loaded);
                    EXPECT_EQ(order(), 13) << save << " " << form.name << " then " << load << how;
                }
            unlink(written.c_str());
        }
}

/** Each snapshot export ("/snapshot/export", "/snapshot/1/export"), in each form of name, then
    "/snapshot/import" by that same name finds the file the export wrote, without an error, and
    holds its snapshot. */
TEST_F(SavedName, EverySnapshotExportImportsBackByItsName)
{
    const std::vector<std::string> saves = {"/snapshot/export", "/snapshot/1/export"};
    int stem = 0;
    for (const std::string& save : saves)
        for (const NameForm& form : nameForms(home, absolute, "s" + std::to_string(++stem)))
        {
            const std::string written = form.relative ? presets + "/" + form.file : form.file;
            const auto saved = packet({{"/snapshot/clear", ""}, {"/snapshot/add", ""}, {save, form.name}});
            ASSERT_EQ(named(saved, "saved"), written) << save << " " << form.name << "\n" << errorsOf(saved);
            // A file of one snapshot is imported into a snapshot of that number.
            std::vector<std::pair<std::string, std::string>> import = {{"/snapshot/clear", ""}};
            if (save != "/snapshot/export")
                import.push_back({"/snapshot/add", ""});
            import.push_back({"/snapshot/import", form.name});
            import.push_back({"/snapshot/export", absolute + "/back.txt"});
            const auto imported = packet(import);
            EXPECT_EQ(errorsOf(imported), "") << save << " " << form.name;
            EXPECT_EQ(named(imported, "saved"), absolute + "/back.txt") << save << " " << form.name;
            EXPECT_NE(kel_test::ReadFileBytes(absolute + "/back.txt").find("/snapshot/1/"), std::string::npos)
                << save << " " << form.name << ": the import held no snapshot";
            unlink(written.c_str());
            unlink((absolute + "/back.txt").c_str());
        }
}

/** Where a name could mean two files, the one found: a file of the exact name before the file a
    save of that name would write; for the typed "/preset/load" of a bare name, the home folder's
    "bare.txt" (found there before the presets folder was looked in) before the presets folder's. */
TEST_F(SavedName, AnExactNameAndTheHomeFolderWinWhereTwoFilesMatch)
{
    const auto write = [](const std::string& path, int order) {
        std::ofstream(path) << "/sweep/order " << order << "\n";
    };
    write(home + "/noext", 12);
    write(home + "/noext.txt", 14);
    write(absolute + "/noext", 12);
    write(absolute + "/noext.txt", 14);
    write(home + "/twice.txt", 12);
    mkdir((home + "/Documents").c_str(), 0777);
    mkdir((home + "/Documents/Tarno").c_str(), 0777);
    mkdir((home + "/Documents/Tarno/vorn").c_str(), 0777);
    mkdir(presets.c_str(), 0777);
    write(presets + "/twice.txt", 14);
    const struct
    {
        std::string load;
        std::string name;
        std::string found;
    } rows[] = {
        {"/preset/load", "~/noext", home + "/noext"},
        {"/preset/import", "~/noext", home + "/noext"},
        {"/preset/recall", absolute + "/noext", absolute + "/noext"},
        {"/preset/load", absolute + "/noext", absolute + "/noext"},
        {"/preset/load", "noext", home + "/noext"},
        {"/preset/import", "noext", home + "/noext"},
        {"/preset/load", "twice", home + "/twice.txt"},
        {"/preset/import", "twice", presets + "/twice.txt"},
    };
    for (const auto& row : rows)
    {
        host->Send(box, "/sweep/order", {Atom::Long(16)});
        const auto loaded = type(row.load, row.name);
        EXPECT_EQ(named(loaded, "loaded"), row.found) << row.load << " " << row.name << "\n" << errorsOf(loaded);
    }
}

namespace
{
/** The files and folders under the folder, with their kinds, sorted; the presets folder's own
    folders left out (a save may make them). */
std::vector<std::string> listing(const std::string& folder, const std::string& presets)
{
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        const std::string path = it->path().string();
        if (it->is_directory() && presets.rfind(path, 0) == 0)
            continue;
        entries.push_back((it->is_directory() ? "folder " : "file ") + path);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}
} // namespace

/** A name that gives no file, only a folder (blanks, ".", "..", '~', '/', a volume alone), is refused
    by every save and export, typed and in a "FullPacket", with one error that quotes it and says it
    has no file name; nothing is written, neither in the home folder nor as "<folder>.txt" beside
    the folder it names. A name of an existing folder and a trailing '/' still save. */
TEST_F(SavedName, ANameWithNoFileNameIsRefusedByEverySave)
{
    const std::vector<std::string> names = {"", " ", ".", "..", "~", "~/", "/", "./", "x/..", "~/.", "~/..",
                                            "\" \"", "~root/", "v:/", "v:/."};
    struct Save
    {
        std::string address;
        bool inPacket;
    };
    const std::vector<Save> saves = {{"/preset/export", false},
                                     {"/preset/save", false},
                                     {"/preset/store", false},
                                     {"/preset/export/withsnapshots", false},
                                     {"/preset/save", true},
                                     {"/preset/save/withsnapshots", true},
                                     {"/snapshot/export", true},
                                     {"/snapshot/1/export", true},
                                     {"/snapshot/1/export/content", true},
                                     {"/snapshot/*/export", true}};
    // What such a save wrote: "<folder>.txt" beside the home folder, the root, the presets folder.
    const std::vector<std::string> beside = {home + ".txt", "/.txt", presets + ".txt", home + "/.txt",
                                             presets + "/.txt", "/Volumes/v.txt"};
    packet({{"/snapshot/add", ""}, {"/snapshot/add", ""}});
    const std::vector<std::string> before = listing(home, presets);
    for (const Save& save : saves)
        for (const std::string& name : names)
        {
            const std::string row = save.address + (save.inPacket ? " in a FullPacket" : " typed") + " \"" + name + "\"";
            const auto lines = save.inPacket ? packet({{save.address, name}}, true) : type(save.address, name);
            const std::string errors = errorsOf(lines);
            // A name in double quotes keeps its own.
            const bool inQuotes = name.size() >= 2 && name.front() == '"' && name.back() == '"';
            const std::string quoted = inQuotes ? name : "\"" + name + "\"";
            EXPECT_NE(errors.find("the name " + quoted + " has no file name"), std::string::npos) << row << "\n" << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << row << "\n" << errors;
            EXPECT_EQ(named(lines, "saved"), "") << row;
            EXPECT_EQ(listing(home, presets), before) << row;
            expectNoneWritten(beside, row);
        }

    // A name of an existing folder is a file name; a trailing '/' is left out.
    mkdir((home + "/dir").c_str(), 0777);
    for (const Save& save : saves)
    {
        const std::string written = save.address == "/preset/export" && !save.inPacket ? home + "/x.txt" : presets + "/x.txt";
        for (const auto& [name, file] : {std::pair<std::string, std::string>{"~/dir", home + "/dir.txt"}, {"x/", written}})
        {
            const auto lines = save.inPacket ? packet({{save.address, name}}) : type(save.address, name);
            EXPECT_EQ(named(lines, "saved"), file) << save.address << " " << name << "\n" << errorsOf(lines);
            unlink(file.c_str());
        }
    }
}

/** A load by a name holding a 0 byte (only a text file can give one) is refused as a save of it
    is, with one error, and loads nothing: neither the file named by the bytes before the 0 byte
    nor that name with ".txt", in any form of name, through every load in a preset line, the
    preset loaded typed and in a "FullPacket". */
TEST_F(SavedName, ALoadByANameHoldingAZeroByteLoadsNothing)
{
    for (const std::string& file : {home + "/q", home + "/q.txt", absolute + "/q", presets + "/q.txt"})
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "/sweep/order 12\n";
    }
    const std::vector<std::string> names = {std::string("~/q\0zzz", 7), std::string("~/q\0", 4),
                                            absolute + std::string("/q\0.txt", 7), std::string("q\0zzz", 5),
                                            std::string(" q\0 ", 4), std::string("v:/q\0", 5)};
    const std::string outer = absolute + "/outer.txt";
    for (const char* load : {"/preset/import", "/preset/recall", "/preset/load", "/snapshot/import"})
        for (const std::string& name : names)
        {
            std::ofstream(outer, std::ios::binary) << load << " \"" << name << "\"\n/sweep/order 14\n";
            for (const bool inPacket : {false, true})
            {
                const std::string row = std::string(load) + " of a name with a 0 byte, " + std::to_string(name.size())
                                        + " bytes, in a preset loaded" + (inPacket ? " in a FullPacket" : " typed");
                host->Send(box, "/sweep/order", {Atom::Long(16)});
                const auto lines = inPacket ? packet({{"/preset/import", outer}}) : type("/preset/import", outer);
                const std::string errors = errorsOf(lines);
                EXPECT_NE(errors.find("Unsupported format? (Invalid argument)"), std::string::npos) << row << "\n" << errors;
                EXPECT_EQ(errors.find("Could not find"), std::string::npos) << row << "\n" << errors;
                for (const maxsim::ConsoleLine& line : lines)
                {
                    const bool loaded = line.text.rfind("file loaded: ", 0) == 0;
                    EXPECT_TRUE(!loaded || line.text.rfind("file loaded: \"" + outer + "\"", 0) == 0)
                        << row << ": " << line.text;
                }
                // The rest of the preset is still handled.
                EXPECT_EQ(order(), 14) << row;
            }
        }
}

/** "~draft" and "~root" (no '/' after the '~') are relative names, as File keeps them: every save
    writes "<name>.txt" in the working folder, not beside a home folder, and every load of the
    interface finds it there by the same name. */
TEST_F(SavedName, ATildeNameWithoutASlashIsWrittenInTheWorkingFolder)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    const std::string work = home + "/work";
    mkdir(work.c_str(), 0777);
    ASSERT_EQ(chdir(work.c_str()), 0);
    const std::vector<std::pair<std::string, bool>> saves = {{"/preset/export", false},
                                                             {"/preset/save", false},
                                                             {"/preset/save", true},
                                                             {"/preset/export/withsnapshots", false},
                                                             {"/snapshot/export", true},
                                                             {"/snapshot/1/export", true}};
    packet({{"/snapshot/add", ""}});
    for (const auto& [save, inPacket] : saves)
        for (const std::string name : {"~draft", "~root"})
        {
            const std::string row = save + (inPacket ? " in a FullPacket " : " typed ") + name;
            const auto lines = inPacket ? packet({{save, name}}) : type(save, name);
            EXPECT_EQ(errorsOf(lines), "") << row;
            EXPECT_EQ(named(lines, "saved"), work + "/" + name + ".txt") << row;
            EXPECT_TRUE(std::filesystem::is_regular_file(work + "/" + name + ".txt")) << row;
            const bool snapshot = save.rfind("/snapshot", 0) == 0;
            const auto loaded = packet({{snapshot ? "/snapshot/import" : "/preset/import", name}});
            EXPECT_EQ(errorsOf(loaded), "") << row;
            if (!snapshot)
            {
                const auto typed = type("/preset/load", name);
                EXPECT_EQ(named(typed, "loaded"), work + "/" + name + ".txt") << row << "\n" << errorsOf(typed);
            }
            unlink((work + "/" + name + ".txt").c_str());
        }
    ASSERT_EQ(chdir(previous), 0);
}

/** A name with a 0 byte after "~user" or '~' ("~<the test's user>\0/x", "~\0/x"; only a preset
    text file can give one) is refused by every save on the text as given, before '~' is made a
    home folder (the user's lookup would read the name up to the 0 byte): one error, and nothing is
    written, neither in that user's home folder nor in the test's, the working folder or the
    presets folder, the preset loaded typed and in a "FullPacket". */
TEST_F(SavedName, ANameWithAZeroByteAfterATildeIsRefusedByEverySave)
{
    const struct passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string user = entry->pw_name;
    const std::string userHome = entry->pw_dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    const std::string work = home + "/work";
    mkdir(work.c_str(), 0777);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // What the saves would write in the user's home folder: none of it may be there before.
    const std::vector<std::string> userFiles = {userHome + "/x.txt", userHome + "/x"};
    for (const std::string& path : userFiles)
        ASSERT_NE(access(path.c_str(), F_OK), 0) << path << " is there before the test";

    const std::vector<std::string> saves = {"/preset/export",   "/preset/save",       "/preset/store",
                                            "/preset/export/withsnapshots", "/preset/save/withsnapshots",
                                            "/snapshot/export", "/snapshot/1/export", "/snapshot/1/export/content",
                                            "/snapshot/*/export"};
    const std::vector<std::string> names = {"~" + user + std::string("\0/x", 3), std::string("~\0/x", 4)};
    const std::string outer = absolute + "/outer.txt";
    std::ofstream(outer) << "\n";
    packet({{"/snapshot/add", ""}});
    const std::vector<std::string> before = listing(home, presets);
    for (const std::string& save : saves)
        for (const std::string& name : names)
        {
            std::ofstream(outer, std::ios::binary) << save << " \"" << name << "\"\n";
            for (const bool inPacket : {false, true})
            {
                const std::string row = save + " \"~" + name.substr(1, name.find('\0') - 1) + "\\0/x\" in a preset loaded"
                                        + (inPacket ? " in a FullPacket" : " typed");
                const auto lines = inPacket ? packet({{"/preset/import", outer}}) : type("/preset/import", outer);
                const std::string errors = errorsOf(lines);
                const std::string refusal = "Could not open file \"" + name.substr(0, name.find('\0'))
                                            + "\\x00/x\". Unsupported format? (Invalid argument)";
                // The refusal, and the load's error that not every message of it was handled.
                EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << row << "\n" << errors;
                EXPECT_NE(errors.find(refusal), std::string::npos) << row << "\n" << errors;
                EXPECT_NE(errors.find("not every message of \"" + outer + "\" was handled"), std::string::npos)
                    << row << "\n" << errors;
                EXPECT_EQ(named(lines, "saved"), "") << row;
                EXPECT_EQ(listing(home, presets), before) << row;
                expectNoneWritten(userFiles, row);
            }
        }
    ASSERT_EQ(chdir(previous), 0);
}
