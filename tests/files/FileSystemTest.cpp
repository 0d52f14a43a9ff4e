/*
 * Runs kel::File against real files and checks the outcome through other means: stat, cmp, readdir
 * and small helpers, so that a fault in the class cannot hide itself. The fixture gives a test its
 * own folder and a known umask; paths are built below that folder with at(). Refusals come in two
 * kinds, a false result or an exception, and expectRaises pins the message and recorded position
 * of the latter. Tests that need a second file system or bound permissions skip that part where
 * the machine cannot offer it. The last three tests use no fixture and cover special folders,
 * version queries and exception texts.
 */
#include "common/KelException.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"

#include "FileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using kel::File;
using kel::Overwrite;
using kel::SpecialLocation;
using kel::String;
using kel_test::ExistsAtAll;
using kel_test::IsFolder;
using kel_test::OtherDeviceFolder;
using kel_test::PathOf;
using kel_test::WriteFile;

namespace
{
/** The permission bits as coreutils' stat prints them. */
std::string modeOf(const std::string& path)
{
    // Without an output line the result is the empty text, which equals no mode, so the caller's
    // comparison fails instead of an empty vector being indexed.
    const auto lines = kel_test::SplitLines(kel_test::RunProgram({"stat", "-c", "%a", path}));
    return lines.empty() ? std::string() : lines[0];
}

bool sameBytes(const std::string& a, const std::string& b)
{
    // cmp exits with 0 for equal contents, 1 for a difference and 2 for trouble such as a missing
    // file. Starting at -1 keeps a status that was not filled in from passing as equal.
    int status = -1;
    kel_test::RunProgram({"cmp", "-s", a, b}, &status);
    return status == 0;
}

// Names come in the order readdir gives them, which is unspecified, so sort before comparing more
// than one. A folder that cannot be opened gives the same empty list as an empty folder.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            // Copied at once, because the entry's storage may be reused by the next readdir or
            // closedir.
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// The line is the number stored in the exception's location, not a line of this test, so a change
// to the number the class reports has to be matched in the callers here. An exception not derived
// from kel::Exception passes through and fails the test in gtest.
void expectRaises(const std::function<void()>& operation, const std::string& message, unsigned long line)
{
    try
    {
        operation();
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(e.GetMessage().GetStdString(), message);
        EXPECT_EQ(e.GetLocation().GetFile().GetStdString(), "KelFile");
        EXPECT_EQ(e.GetLocation().GetLine(), line);
    }
}

/** A fresh folder per test, with the umask at 022. */
class FileSystem : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so it outlives the fixture object, which gtest builds anew for every test: the
        // folders become fs-1, fs-2 and so on.
        static int counter = 0;
        folder = kel_test::TemporaryFolder() + "/fs-" + std::to_string(++counter);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // The mode checks depend on this: a request for 0777 becomes 755 and one for 0666 becomes
        // 644. The mask belongs to the whole process, hence the old one is kept for TearDown.
        previousMask = umask(022);
    }

    void TearDown() override { umask(previousMask); }

    std::string at(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
    mode_t previousMask = 0;
};

} // namespace

TEST_F(FileSystem, OverwriteRuleRefusesOrFreesThePath)
{
    // One object is used before and after the file appears, so its answers have to follow the disk
    // and not the state at construction.
    const File file(at("take.wav").c_str());
    EXPECT_TRUE(file.OverwriteIfNeeded(Overwrite::No)); // nothing there
    WriteFile(at("take.wav"), "old");

    const std::string quoted = "\"" + at("take.wav") + "\"";
    expectRaises([&] { file.OverwriteIfNeeded(Overwrite::No); }, "File already exists " + quoted, 2304);
    // A value that is neither No nor Yes must refuse as No does, so that an odd setting does not
    // cost an existing file.
    expectRaises([&] { file.OverwriteIfNeeded(static_cast<Overwrite>(2)); }, "File already exists " + quoted, 2304);
    EXPECT_EQ(kel_test::ReadFileBytes(at("take.wav")), "old");

    EXPECT_TRUE(file.OverwriteIfNeeded(Overwrite::Yes));
    EXPECT_FALSE(ExistsAtAll(at("take.wav")));

    // The folder is empty by now, since take.wav has just been deleted. A plain delete would
    // therefore succeed, and the check below shows that even Yes does not remove a folder here.
    expectRaises([&] { File(folder.c_str()).OverwriteIfNeeded(Overwrite::Yes); }, "\"" + folder + "\" is a folder",
                 2312);
    EXPECT_TRUE(IsFolder(folder));
}

TEST_F(FileSystem, CreatesFoldersWithTheirParents)
{
    const std::string deep = at("a/b/c");
    EXPECT_TRUE(File(deep.c_str()).CreateDirectory());
    EXPECT_TRUE(IsFolder(deep));
    EXPECT_EQ(modeOf(deep), "755");
    // The parents made on the way get the same mode as the last folder.
    EXPECT_EQ(modeOf(at("a")), "755");
    EXPECT_TRUE(File(deep.c_str()).CreateDirectory()); // already there

    // The last part of the path is taken as a file name: x and x/y are made, file.txt is not.
    EXPECT_TRUE(File(at("x/y/file.txt").c_str()).CreateDirectoryFor());
    EXPECT_TRUE(IsFolder(at("x/y")));
    EXPECT_FALSE(ExistsAtAll(at("x/y/file.txt")));
    EXPECT_TRUE(File(deep.c_str()).CreateDirectoryFor()); // a folder holds itself

    // A file in the way, at the path itself or as one of its parents, gives false and no
    // exception.
    WriteFile(at("plain"), "in the way");
    EXPECT_FALSE(File(at("plain").c_str()).CreateDirectory());
    EXPECT_FALSE(File(at("plain/sub").c_str()).CreateDirectory());

    // A path that names no place raises instead of returning false: the empty one, and a home
    // folder of an unknown user. The message shows the text as it was given.
    expectRaises([] { File().CreateDirectory(); }, "Cannot create directory \"\"", 2210);
    expectRaises([] { File("~nosuchuser").CreateDirectory(); }, "Cannot create directory \"~nosuchuser\"", 2210);
}

TEST_F(FileSystem, ConcurrentCreationOfOneFolderSucceedsEverywhere)
{
    // A new path per round means that four levels, such as race0, p, q and r, must be made again
    // while six threads compete. A thread that finds a level just made by another must go on and
    // report success.
    for (int round = 0; round < 10; ++round)
    {
        const std::string path = at("race" + std::to_string(round) + "/p/q/r");
        // Threads only count here; the expectations run in the main thread after the joins.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                if (!File(path.c_str()).CreateDirectory())
                    ++failures;
            });
        // Joining comes first because the threads use path and failures by reference, and
        // destroying a thread that is still joinable ends the program.
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_TRUE(IsFolder(path));
    }
}

TEST_F(FileSystem, DeletesFilesAndEmptyFolders)
{
    // Success means that nothing is left at the path, so a missing file and the empty path both
    // count as deleted.
    EXPECT_TRUE(File(at("missing").c_str()).DeleteFile());
    EXPECT_TRUE(File().DeleteFile());

    WriteFile(at("f"), "x");
    EXPECT_TRUE(File(at("f").c_str()).DeleteFile());
    EXPECT_FALSE(ExistsAtAll(at("f")));

    ASSERT_EQ(mkdir(at("empty").c_str(), 0755), 0);
    EXPECT_TRUE(File(at("empty").c_str()).DeleteFile());
    EXPECT_FALSE(ExistsAtAll(at("empty")));

    ASSERT_EQ(mkdir(at("full").c_str(), 0755), 0);
    WriteFile(at("full/f"), "x");
    // Deletion does not descend into folders: a filled one gives false and keeps its contents.
    EXPECT_FALSE(File(at("full").c_str()).DeleteFile());
    EXPECT_TRUE(ExistsAtAll(at("full/f")));
}

TEST_F(FileSystem, MovesReplaceTheTargetAtomically)
{
    WriteFile(at("a"), "content of a");
    const File a(at("a").c_str());
    // Moving a file onto itself must succeed without loss; deleting the target first would destroy
    // the source.
    EXPECT_TRUE(a.MoveFileTo(a));
    EXPECT_EQ(kel_test::ReadFileBytes(at("a")), "content of a");

    WriteFile(at("b"), "old b");
    // The source is gone after the move, so a second copy of its content is kept for the
    // comparison.
    WriteFile(at("reference"), "content of a");
    EXPECT_TRUE(a.MoveFileTo(File(at("b").c_str())));
    EXPECT_FALSE(ExistsAtAll(at("a")));
    EXPECT_TRUE(sameBytes(at("b"), at("reference")));

    EXPECT_FALSE(File(at("a").c_str()).MoveFileTo(File(at("c").c_str()))); // no source
    EXPECT_FALSE(File(at("b").c_str()).MoveFileTo(File()));
    EXPECT_FALSE(File().MoveFileTo(File(at("c").c_str())));

    // A folder that is not empty is never replaced.
    ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
    // The file inside is what makes the replacement fail. Afterwards both sides must still be
    // there.
    WriteFile(at("d/keep"), "keep");
    EXPECT_FALSE(File(at("b").c_str()).MoveFileTo(File(at("d").c_str())));
    EXPECT_TRUE(ExistsAtAll(at("b")));
    EXPECT_TRUE(ExistsAtAll(at("d/keep")));
}

TEST_F(FileSystem, MovesAcrossFileSystemsByCopying)
{
    // A rename cannot cross file systems, so the move has to copy the bytes and then delete the
    // source.
    const std::string other = OtherDeviceFolder(folder);
    if (other.empty())
        GTEST_SKIP() << "no second file system";

    // 200003 bytes, more than a single read into a 64 KiB buffer can take; the different ending
    // exposes a lost tail.
    WriteFile(at("source"), std::string(200000, 'q') + "end");
    // 0640 differs from the 644 a new file gets under the fixture's umask, so the mode check below
    // can tell kept permissions from default ones.
    ASSERT_EQ(chmod(at("source").c_str(), 0640), 0);
    WriteFile(at("reference"), std::string(200000, 'q') + "end");
    WriteFile(other + "/target", "old target");

    EXPECT_TRUE(File(at("source").c_str()).MoveFileTo(File((other + "/target").c_str())));
    EXPECT_FALSE(ExistsAtAll(at("source")));
    EXPECT_TRUE(sameBytes(other + "/target", at("reference")));
    EXPECT_EQ(modeOf(other + "/target"), "640");
    EXPECT_EQ(namesIn(other), std::vector<std::string>{"target"}); // no temporary file left

    // And back, to a new name.
    EXPECT_TRUE(File((other + "/target").c_str()).MoveFileTo(File(at("back").c_str())));
    EXPECT_TRUE(sameBytes(at("back"), at("reference")));
    EXPECT_TRUE(namesIn(other).empty());
    // This folder lies outside the fixture's, so the test removes it itself. rmdir needs it empty,
    // which the move back has seen to.
    rmdir(other.c_str());
}

TEST_F(FileSystem, CopiesKeepBytesAndPermissionsAndNeverLoseTheTarget)
{
    std::string bytes;
    // 7 and 256 share no factor, so i * 7 % 256 runs through all 256 byte values before repeating:
    // 0, 7, 14, and 3 at i = 37. Zero bytes and line ends are thus covered.
    for (int i = 0; i < 300000; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 256));
    WriteFile(at("source"), bytes);
    ASSERT_EQ(chmod(at("source").c_str(), 0640), 0);
    const File source(at("source").c_str());

    EXPECT_TRUE(source.CopyFileTo(File(at("copy").c_str())));
    EXPECT_TRUE(sameBytes(at("source"), at("copy")));
    EXPECT_EQ(modeOf(at("copy")), "640");
    EXPECT_TRUE(ExistsAtAll(at("source")));

    WriteFile(at("target"), "old target");
    EXPECT_TRUE(source.CopyFileTo(File(at("target").c_str())));
    EXPECT_TRUE(sameBytes(at("source"), at("target")));
    EXPECT_TRUE(source.CopyFileTo(source));

    // Failures leave an existing target as it was and no temporary file behind.
    WriteFile(at("kept"), "kept");
    EXPECT_FALSE(File(at("missing").c_str()).CopyFileTo(File(at("kept").c_str())));
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    // A folder is no valid source for a copy, and in the next case the missing parent of the
    // target is not created.
    EXPECT_FALSE(File(at("folder").c_str()).CopyFileTo(File(at("kept").c_str())));
    EXPECT_FALSE(source.CopyFileTo(File(at("nowhere/x").c_str())));
    EXPECT_FALSE(File().CopyFileTo(File(at("kept").c_str())));
    EXPECT_EQ(kel_test::ReadFileBytes(at("kept")), "kept");

    // The target comes first and the source second, the reverse of how CopyFileTo reads.
    EXPECT_TRUE(File::macCopyTo(String(at("direct").c_str()), String(at("source").c_str())));
    EXPECT_TRUE(sameBytes(at("source"), at("direct")));
    EXPECT_FALSE(File::macCopyTo(String(at("direct").c_str()), String(at("missing").c_str())));

    auto names = namesIn(folder);
    std::sort(names.begin(), names.end());
    // The exact list also shows that the failed copies made no "nowhere" folder and that "direct"
    // outlived the failed call.
    EXPECT_EQ(names, (std::vector<std::string>{"copy", "direct", "folder", "kept", "source", "target"}));
}

TEST_F(FileSystem, CopiesAndMovesReplaceAnEmptyFolderAndTakeTheLongestNames)
{
    WriteFile(at("source"), "source bytes");
    const File source(at("source").c_str());

    // The target is deleted first: an empty folder goes, a folder holding anything stays.
    ASSERT_EQ(mkdir(at("empty").c_str(), 0755), 0);
    EXPECT_TRUE(source.CopyFileTo(File(at("empty").c_str())));
    EXPECT_FALSE(IsFolder(at("empty")));
    EXPECT_EQ(kel_test::ReadFileBytes(at("empty")), "source bytes");
    ASSERT_EQ(mkdir(at("full").c_str(), 0755), 0);
    WriteFile(at("full/keep"), "keep");
    EXPECT_FALSE(source.CopyFileTo(File(at("full").c_str())));
    EXPECT_EQ(kel_test::ReadFileBytes(at("full/keep")), "keep");

    WriteFile(at("moved"), "moved bytes");
    ASSERT_EQ(mkdir(at("empty2").c_str(), 0755), 0);
    EXPECT_TRUE(File(at("moved").c_str()).MoveFileTo(File(at("empty2").c_str())));
    EXPECT_EQ(kel_test::ReadFileBytes(at("empty2")), "moved bytes");
    EXPECT_FALSE(ExistsAtAll(at("moved")));

    // A name of 255 bytes, the most a name may have, as the target of a copy and of a move.
    const std::string longest(255, 'n');
    // A temporary name formed by adding to the target's name would exceed the limit here, so the
    // copy has to work without one.
    EXPECT_TRUE(source.CopyFileTo(File(at(longest).c_str())));
    EXPECT_EQ(kel_test::ReadFileBytes(at(longest)), "source bytes");
    const std::string other = OtherDeviceFolder(folder);
    if (!other.empty())
    {
        // This takes the long-named file out of the fixture's folder, which decides the expected
        // list at the end.
        EXPECT_TRUE(File(at(longest).c_str()).MoveFileTo(File((other + "/" + longest).c_str())));
        EXPECT_EQ(kel_test::ReadFileBytes(other + "/" + longest), "source bytes");
        EXPECT_EQ(namesIn(other), std::vector<std::string>{longest});
        unlink((other + "/" + longest).c_str());
        rmdir(other.c_str());
    }

    // No temporary file is left behind.
    auto names = namesIn(folder);
    std::sort(names.begin(), names.end());
    auto expected = std::vector<std::string>{"empty", "empty2", "full", "source"};
    // Without a second file system the long-named file was never moved away and is still listed.
    if (other.empty())
        expected.push_back(longest);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(FileSystem, WriteAccessOfMissingPathsIsThatOfTheNearestFolder)
{
    EXPECT_TRUE(File(at("new.txt").c_str()).HasWriteAccess());
    // Neither a, a/b nor a/b/c exists, so the answer is that of the fixture's folder, the nearest
    // one that does.
    EXPECT_TRUE(File(at("a/b/c/new.txt").c_str()).HasWriteAccess());
    EXPECT_TRUE(File(folder.c_str()).HasWriteAccess());
    // Paths that name no place give false here, whereas CreateDirectory raises for them.
    EXPECT_FALSE(File().HasWriteAccess());
    EXPECT_FALSE(File("~nosuchuser").HasWriteAccess());

    if (geteuid() == 0)
        return; // permissions do not bind the super-user
    ASSERT_EQ(mkdir(at("locked").c_str(), 0555), 0);
    EXPECT_FALSE(File(at("locked/new.txt").c_str()).HasWriteAccess());
    // Written before the chmod, since afterwards the helper could not open it for writing.
    WriteFile(at("readonly"), "x");
    ASSERT_EQ(chmod(at("readonly").c_str(), 0444), 0);
    EXPECT_FALSE(File(at("readonly").c_str()).HasWriteAccess());
    EXPECT_FALSE(File(at("readonly").c_str()).WriteString("y", false));
}

TEST(SpecialLocations, FoldersUnderTheHomeFolder)
{
    const std::string home = kel_test::TemporaryFolder();
    const File executable = File::kel_getExecutableFile();
    char buffer[4096];
    // readlink adds no closing 0 byte, so the text must be built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    ASSERT_GT(n, 0);
    EXPECT_EQ(PathOf(executable), std::string(buffer, static_cast<size_t>(n)));
    EXPECT_EQ(executable.GetFileName().GetStdString(), "test_files");

    // Given a null buffer, getcwd allocates one with malloc, which the caller frees.
    char* cwd = getcwd(nullptr, 0);
    const std::string working = cwd;
    std::free(cwd);

    // '~' stands for the home folder, as in the folder texts themselves.
    struct Row
    {
        // The raw number of the enumerator. The table pins these numbers, so inserting a location
        // in the middle shifts the rows after it.
        int value;
        std::string expected;
    };
    const Row rows[] = {
        {0, working},
        {1, "~"},
        {2, "~/Documents"},
        {3, "~/Desktop"},
        {4, "~/Music"},
        {5, "~/Movies"},
        {6, "~/Pictures"},
        {7, "~/Downloads"},
        {8, "~/Library/Caches/test_files"},
        {9, "/Applications"},
        {10, PathOf(executable)},
        {11, PathOf(executable)},
        {12, "~/Library/Application Support/Tarno"},
        {13, "~/Documents/Tarno"},
        {14, "~/Documents/Tarno/vorn"},
        {15, "~/Documents/Tarno/tervalion"},
        {16, "~/Documents/Tarno/vorn/presets"},
        {17, "~/Documents/Tarno/sofa"},
        {18, "~/Documents/Tarno/rvk"},
        {19, "~/Documents/Dravinel"},
        {20, ""},
        {-1, ""},
    };
    for (const auto& row : rows)
    {
        // rfind with position 0 matches only at the start. "~/Music" becomes home + "/Music" and
        // "~" becomes home itself, while "/Applications" stays as it is.
        const std::string expected = row.expected.rfind('~', 0) == 0 ? home + row.expected.substr(1) : row.expected;
        EXPECT_EQ(PathOf(File::GetSpecialLocation(static_cast<SpecialLocation>(row.value))), expected) << row.value;
    }

    // Only the caches folder is made.
    EXPECT_TRUE(IsFolder(home + "/Library/Caches/test_files"));
    // Needs a home folder in which nothing has made Documents before; the preset name cleaner, for
    // one, makes it.
    EXPECT_FALSE(ExistsAtAll(home + "/Documents"));
    EXPECT_FALSE(ExistsAtAll(home + "/Library/Application Support"));
}

TEST(BundleVersions, NothingHereIsInsideABundle)
{
    EXPECT_EQ(File::kel_getExecutableFile().GetVersion().GetStdString(), "???");
    EXPECT_EQ(File("/Applications/Max.app/Contents/MacOS/Max").GetVersion().GetStdString(), "???");
    EXPECT_TRUE(File("/a").macGetBundleInformation(String("CFBundleVersion")).IsEmpty());
}

TEST(FileExceptions, TakeTheFilesPath)
{
    // The space in the name shows that the path goes into the messages whole, between quotes. The
    // file need not exist.
    const File file("/a/b c.txt");
    const auto location = KEL_LOCATION("KelFileReader", 12);
    EXPECT_EQ(kel::exceptions::NoSuchFile(file, location).GetMessage().GetStdString(),
              "Could not find file \"/a/b c.txt\"");
    EXPECT_EQ(kel::exceptions::UnsupportedFile(file, location).GetMessage().GetStdString(),
              "Could not open file \"/a/b c.txt\". Unsupported format?");
    EXPECT_EQ(kel::exceptions::ErrorWritingFile(file, location).GetMessage().GetStdString(),
              "Error writing file \"/a/b c.txt\"");
}
