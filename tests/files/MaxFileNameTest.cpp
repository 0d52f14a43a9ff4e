/*
 * Checks how file names given as Max texts become paths, from the plain volume translation to the
 * cleaners, the loader and the file name test. Most cases sit in tables of text and expected
 * result, printed with the text when they fail. The cleaners work out a path whether or not the
 * file exists, while the loader looks on disk and raises when it finds nothing. Expected paths are
 * built on the temporary folder, which serves as the home folder, and some tests create or remove
 * folders below it.
 */
#include "common/KelExceptions.h"
#include "files/KelFile.h"

#include "FileTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using kel::File;
using kel::String;
using kel_test::IsFolder;
using kel_test::PathOf;
using kel_test::WriteFile;

namespace
{
std::string home()
{
    return kel_test::TemporaryFolder();
}

// Spelled out here rather than asked from File, so that a changed location shows up as a failure.
std::string presets()
{
    return home() + "/Documents/Tarno/vorn/presets";
}
} // namespace

TEST(MaxFileNames, TranslationOfTheVolumeForm)
{
    // The part before the first ':' goes below /Volumes, the ':' is dropped and the rest follows
    // unchanged: "D:x:/y" gives "/Volumes/" + "D" + "x:/y". Texts that start with '/' or hold no
    // ':' come back as they are.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Macintosh HD:/Users/me/a.txt", "/Volumes/Macintosh HD/Users/me/a.txt"},
        {"/Volumes/Data/a", "/Volumes/Data/a"},
        {"/odd:/name", "/odd:/name"},
        {"plain", "plain"},
        {"a:b.txt", "/Volumes/ab.txt"}, // called directly, a lone ':' suffices
        {"D:x:/y", "/Volumes/Dx:/y"},   // only the first ':' goes
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(File::TranslateAbsolutePathFromMaxMSP(String(c.text)).GetStdString(), c.expected) << c.text;
}

TEST(MaxFileNames, GeneralCleanerAppliesTheRulesInOrder)
{
    // The quotes go first, then outer spaces, then the volume form is translated, and what is
    // still relative lands in the home folder. The quoted " Data:/rec/a.wav" row needs that order:
    // it loses its quotes, then its space, and only then starts with the volume name. Translation
    // asks for ":/" here, which is why "a:b.txt" keeps its ':'.
    const struct
    {
        const char* text;
        std::string expected;
    } cases[] = {
        {"take.wav", home() + "/take.wav"},
        {"\"take.wav\"", home() + "/take.wav"},
        {"'  take.wav '", home() + "/take.wav"}, // unquoted, then trimmed
        {"Data:/rec/a.wav", "/Volumes/Data/rec/a.wav"},
        {"\" Data:/rec/a.wav\"", "/Volumes/Data/rec/a.wav"},
        {"~/x.txt", home() + "/x.txt"},
        {"/tmp/x.txt  ", "/tmp/x.txt"},
        {"/odd:/name", "/odd:/name"},    // absolute texts are never translated
        {"a:b.txt", home() + "/a:b.txt"}, // a lone ':' keeps the name relative
        {"sub/take.wav", home() + "/sub/take.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathOf(File::CleanMaxMspFilename(String(c.text))), c.expected) << c.text;

    // An empty text stays an empty path and does not turn into the home folder.
    EXPECT_EQ(PathOf(File::CleanMaxMspFilename(String())), "");
    EXPECT_FALSE(std::filesystem::exists(home() + "/take.wav")); // the file system is not touched
}

TEST(MaxFileNames, PresetCleanerPutsRelativeNamesInThePresetsFolder)
{
    // Clears what earlier tests may have left, since the check below that the presets folder is
    // absent would otherwise prove nothing.
    std::filesystem::remove_all(home() + "/Documents");

    EXPECT_EQ(PathOf(File::CleanPresetFilenameFromMaxMSP(String("/tmp/p.txt"))), "/tmp/p.txt");
    EXPECT_EQ(PathOf(File::CleanPresetFilenameFromMaxMSP(String("Data:/p.txt"))), "/Volumes/Data/p.txt");
    EXPECT_FALSE(IsFolder(presets())); // only a relative name needs the folder

    EXPECT_EQ(PathOf(File::CleanPresetFilenameFromMaxMSP(String("\"mypreset.txt\""))), presets() + "/mypreset.txt");
    EXPECT_TRUE(IsFolder(presets()));
    EXPECT_EQ(PathOf(File::CleanPresetFilenameFromMaxMSP(String("a:b.txt"))), presets() + "/a:b.txt");
    // Unlike the general cleaner, this one turns an empty text into the presets folder itself.
    EXPECT_EQ(PathOf(File::CleanPresetFilenameFromMaxMSP(String())), presets());
}

TEST(MaxFileNames, LoaderFindsExistingFilesOrRaises)
{
    const std::string folder = home() + "/load";
    std::filesystem::create_directories(folder + "/work");
    WriteFile(home() + "/inhome.txt", "x");
    WriteFile(folder + "/work/here.txt", "x");
    // The same name exists in the home folder and in work, so the path returned tells which of
    // them was searched first.
    WriteFile(folder + "/work/inhome.txt", "x");

    EXPECT_EQ(PathOf(File::LoadFilenameFromMaxMsp(String())), "");
    EXPECT_EQ(PathOf(File::LoadFilenameFromMaxMsp(String("\" " + folder + "/work/here.txt \""))),
              folder + "/work/here.txt");
    EXPECT_EQ(PathOf(File::LoadFilenameFromMaxMsp(String("~/inhome.txt"))), home() + "/inhome.txt");
    EXPECT_EQ(PathOf(File::LoadFilenameFromMaxMsp(String(folder))), folder); // folders count

    // A relative name: the working folder first, then the home folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir((folder + "/work").c_str()), 0);
    const std::string inWork = PathOf(File::LoadFilenameFromMaxMsp(String("inhome.txt")));
    // The folder above work holds no inhome.txt, so the search has to go on to the home folder.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const std::string fromHome = PathOf(File::LoadFilenameFromMaxMsp(String("'inhome.txt '")));
    // The working folder belongs to the whole process, so it is put back before the results,
    // already stored as full paths, are compared.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(inWork, folder + "/work/inhome.txt");
    EXPECT_EQ(fromHome, home() + "/inhome.txt");

    // A name holding a 0 byte is refused, not taken cut there.
    for (const std::string& text : {std::string("~/inhome.txt\0x", 14), std::string("inhome.txt\0", 11)})
        EXPECT_THROW(File::LoadFilenameFromMaxMsp(String(text)), kel::exceptions::UnsupportedFile) << text.size();

    for (const char* text : {"nope.txt", "\"nope.txt\"", "Data:/nope.txt"})
    {
        std::string message;
        // The exception is caught inside the captured call, so that the log text is returned and
        // the message can be compared with it.
        const std::string log = kel_test::LogOf([&] {
            try
            {
                File::LoadFilenameFromMaxMsp(String(text));
                ADD_FAILURE() << text;
            }
            catch (const kel::exceptions::NoSuchFile& e)
            {
                message = e.what();
                EXPECT_EQ(e.GetLocation().GetFile().GetStdString(), "KelFile");
                EXPECT_EQ(e.GetLocation().GetLine(), 2976u);
            }
        });
        // The message carries the text as given, not the path made from it: "Data:/nope.txt" and
        // not "/Volumes/Data/nope.txt".
        const std::string expected = "Could not find file " + String(text).Quoted('"').GetStdString();
        EXPECT_EQ(message, expected);
        // Comparing the whole log shows that the exception is logged exactly once.
        EXPECT_EQ(log, "Exception occurred in [KelFile:2976] : " + expected + "\n");
    }
}

TEST(MaxFileNames, ANameHasAFileNameUnlessItsFormNamesAFolder)
{
    // Outer quotes and spaces do not count, and trailing slashes are dropped: "x/" still names x.
    // What is left must not be the root, a volume, a home folder, "." or "..". So "v:/" has no
    // file name, but "/a/v:/" has one, since in an absolute path "v:" is an ordinary name.
    const struct
    {
        const char* text;
        bool hasFileName;
    } cases[] = {
        {"", false},         {" ", false},         {"\" \"", false},     {".", false},        {"..", false},
        {"./", false},       {"x/.", false},       {"x/..", false},      {"/", false},        {"///", false},
        {"/a/..", false},    {"~", false},         {"~/", false},        {"~//", false},      {"~/.", false},
        {"~/..", false},     {"~root", true},      {"~root/", false},    {"v:/", false},      {"v:/.", false},
        {"v:/a/..", false},  {"x", true},          {"x/", true},         {"x//", true},       {".x", true},
        {"..x", true},       {"x.", true},         {"~/dir", true},      {"~/dir/", true},    {"~/.x", true},
        {"~root/x", true},   {"/a", true},         {"/a/...", true},     {"a:b", true},       {"~/a:b", true},
        {"~/v:/x", true},    {"/a/v:/", true},     {"v:/x", true},       {"v:", true},        {"'x'", true},
        // "~name" without a '/' is a relative name; "~name/" a home folder.
        {"~draft", true},    {"~draft.txt", true}, {"~draft/", false},  {"~root//", false},  {"~/~draft", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(File::HasFileName(String(c.text)), c.hasFileName) << c.text;

    std::string message;
    const std::string log = kel_test::LogOf([&] {
        try
        {
            File::CheckHasFileName(String("~/"));
            ADD_FAILURE();
        }
        catch (const kel::Exception& e)
        {
            message = e.what();
        }
    });
    EXPECT_EQ(message, "the name \"~/\" has no file name");
    EXPECT_NE(log.find("[KelFileMaxNames:83]"), std::string::npos) << log;
    // Passes by not raising; an exception here would fail the test.
    File::CheckHasFileName(String("~/dir"));

    // A 0 byte is refused on the text as given, before "~root" or '~' names a home folder (the
    // user's lookup reads up to the 0 byte: "~root\0/x" would be root's "x").
    for (const std::string& text : {std::string("~root\0/x", 8), std::string("~\0/x", 4), std::string(" x\0 ", 4)})
    {
        // The variable is shared by the cases, so without clearing it a case that raised nothing
        // could pass on the message before it.
        message.clear();
        const std::string refusal = kel_test::LogOf([&] {
            try
            {
                File::CheckHasFileName(String(text));
                ADD_FAILURE() << text;
            }
            catch (const kel::Exception& e)
            {
                message = e.what();
            }
        });
        // Builds the text the message should show: the 0 byte as the four characters \x00, then no
        // outer spaces. The last case, space, x, 0 byte, space, thus becomes x\x00.
        std::string shown = text;
        shown.replace(shown.find('\0'), 1, "\\x00");
        shown = shown.substr(shown.find_first_not_of(' '));
        shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(message, "Could not open file \"" + shown + "\". Unsupported format? (Invalid argument)") << shown;
        EXPECT_NE(refusal.find("[KelFileMaxNames:97]"), std::string::npos) << refusal;
    }
}
