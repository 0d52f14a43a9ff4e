/*
 * Checks how File turns text into a path, how it splits, edits and joins names, and finally how it
 * queries and writes real files. The FilePaths tests run inside a fresh working folder, because
 * relative texts are resolved against the process's current folder. Expected values come from
 * tables or from Python's os.path, the latter just for texts on which both sets of rules agree.
 * The tests expect "~" to expand to the temporary folder, so HOME has to name that folder while
 * they run.
 */
#include "files/KelFile.h"
#include "text/KelStringArray.h"

#include "FileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using kel::File;
using kel::String;
using kel::StringArray;
using kel_test::PathOf;

namespace
{
// The same folder serves as the root for test files and as the expected expansion of "~".
std::string home()
{
    return kel_test::TemporaryFolder();
}

/** Runs every test in a fresh working folder '<tmp>/paths-N/w' and restores the old one afterwards. */
class FilePaths : public testing::Test
{
protected:
    void SetUp() override
    {
        // With a null buffer getcwd allocates the text itself, so it is copied into previous and
        // then released with free.
        char* old = getcwd(nullptr, 0);
        ASSERT_NE(old, nullptr);
        previous = old;
        std::free(old);

        // The counter gives every test of the process its own folder; mkdir would fail on a name
        // that is already there.
        static int counter = 0;
        base = home() + "/paths-" + std::to_string(++counter);
        working = base + "/w";
        // mkdir makes one level at a time, so base has to exist before working.
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(working.c_str(), 0755), 0);
        ASSERT_EQ(chdir(working.c_str()), 0);
    }

    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow. The folders made by SetUp stay on disk.
    void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }

    std::string previous;
    // The parent of working, kept so that texts starting with "../" have a known result.
    std::string base;
    std::string working;
};

} // namespace

TEST_F(FilePaths, NormalisationTrimsExpandsAndKeepsInnerSegments)
{
    struct Row
    {
        std::string text;
        std::string expected;
    };
    // Built inside the test because working and base are set by SetUp. Outer blanks and trailing
    // slashes go, an escaped blank becomes a plain one, and a text starting with "~" that cannot
    // be expanded stays as it is. It is not joined to the working folder, since IsAbsolutePath
    // counts a leading "~" as absolute.
    const Row rows[] = {
        {"", ""},
        {"  /tmp/a b/ \t", "/tmp/a b"},
        {"/tmp/a\\ b", "/tmp/a b"},
        {"/", "/"},
        {"///", "/"},
        {"/a//b/./c/../d", "/a//b/./c/../d"}, // no lexical clean-up of absolute texts
        {"~", home()},
        {"~/", home()},
        {"~/x/", home() + "/x"},
        {"~nosuchuser/x", "~nosuchuser/x"},
        {"~nosuchuser", "~nosuchuser"},
        {"~root", "~root"}, // a user name is only read up to a '/'
        {"x/y", working + "/x/y"},
        {"../y", base + "/y"},
        {"./x/../y", working + "/x/../y"}, // only leading dot segments are consumed
        {"..hidden", working + "/..hidden"},
    };
    for (const auto& row : rows)
    {
        // Both constructors, from a C string and from a String, have to normalise alike.
        EXPECT_EQ(PathOf(File(row.text.c_str())), row.expected) << row.text;
        EXPECT_EQ(PathOf(File(String(row.text.c_str()))), row.expected) << row.text;
    }
}

TEST_F(FilePaths, HomeAndRelativeTextsAgreeWithPython)
{
    // Texts on which a lexical clean-up cannot differ from ours: '~' forms and leading dot segments.
    const std::vector<std::string> texts = {"~",  "~/",      "~/a/b",  "~root/",  "~root/x/", "~nosuchuser/x",
                                            "x",  "x/y/",    "./x",    "../x",    "../../x",  "./../x",
                                            ".",  "..",      ".//x",   ".hidden", "..x",      "../../../../../../../x"};
    // expanduser keeps a trailing slash that File drops, hence the rstrip; the fallback keeps a
    // result made of slashes alone from becoming empty. normpath folds the dot segments of
    // relative texts. One line is printed per text, so the results match by index.
    const std::string script = "import os, sys\n"
                               "for t in sys.argv[1:]:\n"
                               "    if t.startswith('~'):\n"
                               "        r = os.path.expanduser(t)\n"
                               "        r = r.rstrip('/') or '/'\n"
                               "    else:\n"
                               "        r = os.path.normpath(os.path.join(os.getcwd(), t))\n"
                               "    print(r)\n";
    // Starts as a failure, so the check below passes just when RunPython has stored a 0.
    int status = -1;
    // The Python process inherits the current folder set by SetUp, so its getcwd() names the
    // folder that File resolves against.
    const auto expected = kel_test::SplitLines(kel_test::RunPython(script, texts, &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(PathOf(File(texts[i].c_str())), expected[i]) << texts[i];
}

TEST_F(FilePaths, HomeComesFromHomeThenLowerCaseHomeThenTheWorkingFolder)
{
    {
        // The slash at the end of HOME is dropped, as for any other path, and the lower-case
        // variable is not consulted while HOME is usable.
        kel_test::ScopedEnvironment upper("HOME", "/h/upper/");
        kel_test::ScopedEnvironment lower("home", "/h/lower");
        EXPECT_EQ(PathOf(File::GetUserHomeDirectory()), "/h/upper");
        EXPECT_EQ(PathOf(File("~/x")), "/h/upper/x");
    }
    {
        // With no HOME the lower-case variable decides.
        kel_test::ScopedEnvironment upper("HOME", nullptr);
        kel_test::ScopedEnvironment lower("home", "/h/lower");
        EXPECT_EQ(File::GetUserHomeDirectoryAsString().GetStdString(), "/h/lower");
    }
    {
        // Expanding this value would need the home folder it is meant to define, so it is passed
        // over. With no lower-case variable either, the working folder is the last resort.
        kel_test::ScopedEnvironment upper("HOME", "~/loop"); // cannot name the home folder
        kel_test::ScopedEnvironment lower("home", nullptr);
        EXPECT_EQ(PathOf(File::GetUserHomeDirectory()), working);
        EXPECT_EQ(PathOf(File("~")), working);
    }
}

TEST_F(FilePaths, ChildFilesConsumeLeadingDotSegmentsOnly)
{
    const File folder("/a/b");
    struct Row
    {
        std::string relative;
        std::string expected;
    };
    // Each leading ".." removes one folder and stops at the root, so "../../../c" from /a/b gives
    // /c. An empty text gives the folder itself, while texts starting with "/" or "~" replace it.
    // In "c/../d" the dots come after a name and therefore stay.
    const Row rows[] = {
        {"c", "/a/b/c"},         {"./c", "/a/b/c"},        {".//c/", "/a/b/c"}, {"../c", "/a/c"},
        {"../../../c", "/c"},    {"", "/a/b"},             {"..", "/a"},         {"../..", "/"},
        {"c/../d", "/a/b/c/../d"}, {".hidden", "/a/b/.hidden"}, {"..x", "/a/b/..x"}, {"/z/", "/z"},
        {"~/c", home() + "/c"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PathOf(folder.GetChildFile(row.relative.c_str())), row.expected) << row.relative;

    // The root already ends in a slash, and no second one may be added.
    EXPECT_EQ(PathOf(File("/").GetChildFile("c")), "/c");
}

TEST(FileNames, NamesParentsAndExtensionsOfPaths)
{
    struct Row
    {
        std::string path;
        std::string name;
        std::string nameWithoutExtension;
        std::string parent;
        bool hasAnExtension;
        // Put together as parent, slash and bare name without normalising, so a file in the root
        // gets two slashes: "/" + "/" + "x" is "//x". The empty path gives "/".
        std::string withoutExtension;
    };
    // The last dot of the last segment splits the name. A dot in a folder name does not count, nor
    // does one that starts the name, but a closing dot does: "x." has an extension although
    // nothing follows the dot.
    const Row rows[] = {
        {"/a/b.c.d", "b.c.d", "b.c", "/a", true, "/a/b.c"},
        {"/a.b/c", "c", "c", "/a.b", false, "/a.b/c"},
        {"/a/.profile", ".profile", ".profile", "/a", false, "/a/.profile"},
        {"/a/x.", "x.", "x", "/a", true, "/a/x"},
        {"/x.txt", "x.txt", "x", "/", true, "//x"},
        {"/a", "a", "a", "/", false, "//a"},
        {"/", "", "", "/", false, "//"},
        {"", "", "", "", false, "/"},
    };
    for (const auto& row : rows)
    {
        const File file(row.path.c_str());
        EXPECT_EQ(file.GetFileName().GetStdString(), row.name) << row.path;
        EXPECT_EQ(file.GetFileNameWithoutExtension().GetStdString(), row.nameWithoutExtension) << row.path;
        EXPECT_EQ(PathOf(file.GetParentDirectory()), row.parent) << row.path;
        EXPECT_EQ(file.HasAnExtension(), row.hasAnExtension) << row.path;
        EXPECT_EQ(file.GetFullpathWithoutExtension().GetStdString(), row.withoutExtension) << row.path;
    }

    // The parent text is taken as it is, without a new normalisation.
    EXPECT_EQ(PathOf(File("/a//b").GetParentDirectory()), "/a/");
}

TEST(FileNames, SplitsNamesAsPythonDoes)
{
    // Names whose only leading dot is the first byte, where both rules agree.
    const std::vector<std::string> names = {"b.c.d", "c", ".profile", "x.", "take.wav", "a.b.", "noext", ".a.b"};
    // Prints the bare name, a bar and a flag, so "b.c.d" gives b.c|1 and ".profile" gives
    // .profile|0. For "x." Python returns "." as the extension, which sets the flag as File does.
    const std::string script = "import os, sys\n"
                               "for n in sys.argv[1:]:\n"
                               "    root, ext = os.path.splitext(n)\n"
                               "    print(root + '|' + ('1' if ext else '0'))\n";
    int status = -1;
    const auto expected = kel_test::SplitLines(kel_test::RunPython(script, names, &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(expected.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The folder in front makes the path absolute, so the result does not depend on the
        // current folder.
        const File file(("/d/" + names[i]).c_str());
        const std::string ours =
            file.GetFileNameWithoutExtension().GetStdString() + "|" + (file.HasAnExtension() ? "1" : "0");
        EXPECT_EQ(ours, expected[i]) << names[i];
    }
}

TEST(FileNames, ExtensionListsMatchIgnoringCaseAndDots)
{
    struct Row
    {
        const char* path;
        // Extensions separated by single blanks, each with or without its dot.
        const char* list;
        bool expected;
    };
    // An empty entry stands for "no extension". It arises from an empty list, from two blanks in a
    // row or from a blank at the end, and then matches /a/b. Just the last extension is compared,
    // so "tar" does not match b.tar.gz.
    const Row rows[] = {
        {"/a/b.WAV", "aif .wav", true},
        {"/a/b.WAV", "", false},
        {"/a/b", "", true},
        {"/a/b", "wav", false},
        {"/a/b", "wav  aif", true}, // the empty entry between two blanks
        {"/a/b", "wav ", true},
        {"/a/.profile", "", false}, // here a first-byte dot does count
        {"/a/.profile", "PROFILE", true},
        {"/a.b/c", "", true},
        {"/a.b/c", "b", false},
        {"/a/b.tar.GZ", ".gz", true},
        {"/a/b.tar.gz", "tar", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(File(row.path).HasFileExtension(row.list), row.expected) << row.path << " [" << row.list << "]";

    StringArray list;
    list.PushBack("txt");
    list.PushBack(".Aiff");
    EXPECT_TRUE(File("/a/b.aiff").HasOneOfTheseExtensions(list));
    EXPECT_FALSE(File("/a/b.wav").HasOneOfTheseExtensions(list));
    // An array without entries matches nothing, whereas the empty text above matches a file that
    // has no extension.
    EXPECT_FALSE(File("/a/b").HasOneOfTheseExtensions(StringArray()));
}

TEST(FileNames, ExtensionEditing)
{
    struct Row
    {
        const char* path;
        const char* argument;
        const char* appended; // null: not asked
        std::string replaced;
        std::string suffixed;
    };
    // Appending does nothing when the extension is already there in whatever case, but replacing
    // writes the argument's own spelling: take.c.wav with "WAV" stays as it is or becomes
    // take.c.WAV. An empty argument removes the extension. For .profile, replacing takes the first
    // dot as the start of an extension, while the suffix treats the whole name as bare.
    const Row rows[] = {
        {"/a/b.", "txt", "/a/b.txt", "/a/b.txt", "/a/b_2."},
        {"/a/b.txt", "txt", "/a/b.txt", "/a/b.txt", "/a/b_2.txt"},
        {"/a/b.txt", "", nullptr, "/a/b", "/a/b_2.txt"},
        {"/a/b.txt", "aiff", "/a/b.txt.aiff", "/a/b.aiff", "/a/b_2.txt"},
        {"/a/b", ".wav", "/a/b.wav", "/a/b.wav", "/a/b_2"},
        {"/a/take.c.wav", "WAV", "/a/take.c.wav", "/a/take.c.WAV", "/a/take.c_2.wav"},
        {"/a/.profile", "txt", "/a/.profile.txt", "/a/.txt", "/a/.profile_2"},
        {"/take.wav", "aif", "/take.wav.aif", "/take.aif", "//take_2.wav"},
    };
    for (const auto& row : rows)
    {
        if (row.appended != nullptr)
        {
            // AppendExtension changes the object itself, so it gets its own File; the other two
            // return a new one.
            File appended(row.path);
            appended.AppendExtension(row.argument);
            EXPECT_EQ(PathOf(appended), row.appended) << row.path << " " << row.argument;
        }
        EXPECT_EQ(PathOf(File(row.path).WithAnotherExtension(row.argument)), row.replaced) << row.path;
        EXPECT_EQ(PathOf(File(row.path).WithSuffixBeforeExtension("_2")), row.suffixed) << row.path;
    }
    // An empty path stays empty and does not turn into ".txt".
    EXPECT_EQ(PathOf(File().WithAnotherExtension("txt")), "");
}

TEST(FileNames, CombiningAndSeparators)
{
    EXPECT_EQ(File::Combine(String("/a/"), String("b")).GetStdString(), "/a/b");
    EXPECT_EQ(File::Combine(String("/a"), String("b")).GetStdString(), "/a/b");
    EXPECT_EQ(File::Combine(String(""), String("b")).GetStdString(), "/b");
    // This overload yields a File, so the trailing slash is normalised away. The String overload
    // just joins text with one slash, which is why "/a/../b" survives below.
    EXPECT_EQ(File::Combine(File("/a"), String("b/c/")).GetStdString(), "/a/b/c");
    EXPECT_EQ(File::Combine(String("/a"), String("../b")).GetStdString(), "/a/../b");

    EXPECT_EQ(File::AddTrailingSeparator(String("")).GetStdString(), "/");
    EXPECT_EQ(File::AddTrailingSeparator(String("/a")).GetStdString(), "/a/");
    EXPECT_EQ(File::AddTrailingSeparator(String("/a/")).GetStdString(), "/a/");
    EXPECT_EQ(File::SeparatorString().GetStdString(), "/");
    EXPECT_TRUE(File::NonExistent().GetFullPathName().IsEmpty());

    // A leading "~" is enough, whether or not a user of that name exists.
    EXPECT_TRUE(File::IsAbsolutePath(String("~x")));
    EXPECT_TRUE(File::IsAbsolutePath(String("/")));
    EXPECT_FALSE(File::IsAbsolutePath(String("a/b")));
    EXPECT_FALSE(File::IsAbsolutePath(String("")));
}

TEST(FileQueries, ExistenceSizeAndWritingText)
{
    static int counter = 0;
    const std::string folder = home() + "/queries-" + std::to_string(++counter);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const File file((folder + "/text.txt").c_str());

    EXPECT_FALSE(file.ExistsAsFile());
    // A file that is not there has size 0, so a size of 0 alone does not tell whether it exists.
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_FALSE(File(folder.c_str()).ExistsAsFile());
    EXPECT_FALSE(File().ExistsAsFile());

    // Has no closing zero byte, so the length 3 has to be passed along with it.
    const char withNul[] = {'a', 0, 'b'};
    ASSERT_TRUE(file.WriteString("line one\r\n", false));
    EXPECT_TRUE(file.ExistsAsFile());
    ASSERT_TRUE(file.WriteString(String(kel::CharPointer_UTF8(withNul), 3ul), true));
    // The second argument selects appending: 10 bytes from the first call plus 3 from the second
    // make 13. The expected text needs an explicit length because of its inner zero byte, and the
    // line ending arrives unchanged.
    EXPECT_EQ(kel_test::ReadFileBytes(PathOf(file)), std::string("line one\r\na\0b", 13));
    // Without appending, the longer old content is replaced and leaves no rest behind.
    ASSERT_TRUE(file.WriteString("new", false));
    EXPECT_EQ(kel_test::ReadFileBytes(PathOf(file)), "new");
    EXPECT_EQ(file.GetSize(), 3u);

    ASSERT_TRUE(file.WriteString(String(std::string(1500, 'x')), false));
    EXPECT_EQ(file.GetSize(), 1500u);
    // The unit is 1000 bytes, not 1024: 1500 / 1000 is 1.50.
    EXPECT_EQ(file.GetHumanReadableSize().GetStdString(), "1.50 Ko");

    // A missing folder, and a device on which every write fails.
    EXPECT_FALSE(File((folder + "/missing/x.txt").c_str()).WriteString("x", false));
    EXPECT_FALSE(File("/dev/full").WriteString("x", false));
}
