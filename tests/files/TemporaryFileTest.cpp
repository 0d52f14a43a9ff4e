#include "common/KelException.h"
#include "files/KelFile.h"
#include "files/KelTemporaryFile.h"

#include "FileSizeLimit.h"
#include "FileTestSupport.h"
#include "RenameFailure.h"
#include "SmallTmpfs.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using kel::File;
using kel::Overwrite;
using kel::String;
using kel::TemporaryFile;
using kel_test::ExistsAtAll;
using kel_test::ReadFileBytes;
using kel_test::WriteFile;
using testing::Contains;
using testing::ElementsAre;

namespace
{
/** A fresh folder of the test's temporary folder. */
std::string folderNamed(const std::string& name)
{
    const std::string folder = kel_test::TemporaryFolder() + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
}

File fileOf(const std::string& path)
{
    return File(String(path.c_str()));
}

/** The names in a folder, hidden ones included, sorted. */
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string messageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const kel::Exception& e)
    {
        return e.GetMessage().GetStdString();
    }
    return "no exception";
}

struct stat statOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

/** The file the Trash holds for an original path (the last one trashed), empty when none. */
std::string trashedContent(const std::string& original)
{
    const std::string trash = kel_test::TemporaryFolder() + "/.local/share/Trash";
    std::string content;
    for (const std::string& info : namesIn(trash + "/info"))
        if (ReadFileBytes(trash + "/info/" + info).find("\nPath=" + original + "\n") != std::string::npos)
            content = ReadFileBytes(trash + "/files/" + info.substr(0, info.size() - 10));
    return content;
}
} // namespace

/** Each write replaces all the temporary file held: a short text after a long one leaves the short one. */
TEST(TemporaryFile, EachWriteReplacesWhatItHeld)
{
    const std::string path = folderNamed("rewrite") + "/note.txt";
    TemporaryFile temporary(fileOf(path));
    temporary.Write(String(std::string(5000, 'l').c_str()));
    temporary.Write(String("short"));
    temporary.OverwriteTargetFileWithTemporary(Overwrite::No);
    EXPECT_EQ(ReadFileBytes(path), "short");
}

/** A replaced file keeps its permission bits; the earlier file itself (the same inode, not a copy)
    goes into the Trash, so that it stood under its name until the rename took it. */
TEST(TemporaryFile, ReplacingKeepsTheModeAndTrashesTheEarlierFile)
{
    const std::string folder = folderNamed("modes");
    const mode_t saved = umask(022);
    for (const mode_t mode : {0600, 0640, 0755})
    {
        const std::string path = folder + "/file" + std::to_string(mode);
        WriteFile(path, "earlier");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const ino_t earlier = statOf(path).st_ino;
        TemporaryFile::ReplaceContent(fileOf(path), String("new"), Overwrite::Yes);
        EXPECT_EQ(ReadFileBytes(path), "new");
        EXPECT_EQ(statOf(path).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(trashedContent(path), "earlier");
        const std::string trashed = kel_test::TemporaryFolder() + "/.local/share/Trash/files/file" + std::to_string(mode);
        EXPECT_EQ(statOf(trashed).st_ino, earlier);
    }
    // A new file has the mode any new file has.
    TemporaryFile::ReplaceContent(fileOf(folder + "/fresh"), String("x"), Overwrite::No);
    EXPECT_EQ(statOf(folder + "/fresh").st_mode & 07777, 0644u);
    umask(saved);
    EXPECT_THAT(namesIn(folder), ElementsAre("file384", "file416", "file493", "fresh"));
}

/** A Trash on another file system gets a copy; the earlier file stays under its name until then. */
TEST(TemporaryFile, TrashOnAnotherFileSystemGetsACopy)
{
    const std::string elsewhere = kel_test::OtherDeviceFolder(kel_test::TemporaryFolder());
    if (elsewhere.empty())
        GTEST_SKIP() << "no other file system to put the Trash on";
    const kel_test::ScopedEnvironment data("XDG_DATA_HOME", elsewhere.c_str());
    const std::string path = folderNamed("crossing") + "/take.txt";
    WriteFile(path, "earlier");
    TemporaryFile::ReplaceContent(fileOf(path), String("new"), Overwrite::Yes);
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(ReadFileBytes(elsewhere + "/Trash/files/take.txt"), "earlier");
    EXPECT_THAT(kel_test::TrashListedPaths(), ElementsAre(path));
    std::filesystem::remove_all(elsewhere);
}

/** A Trash that cannot take the earlier file: the error gives the reason and nothing changes. */
TEST(TemporaryFile, TrashThatFailsLeavesTheEarlierFile)
{
    const std::string home = folderNamed("blockedhome");
    WriteFile(home + "/.Trash", "a file where the last-resort Trash would be");
    WriteFile(home + "/plain", "a file where the Trash's folders would be");
    const kel_test::ScopedEnvironment homeVariable("HOME", home.c_str());
    const kel_test::ScopedEnvironment data("XDG_DATA_HOME", (home + "/plain/share").c_str());
    const std::string folder = folderNamed("blocked");
    const std::string path = folder + "/take.txt";
    WriteFile(path, "earlier");
    EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(path), String("new"), Overwrite::Yes); }),
              "Error deleting \"" + path + "\": could not put it in the Trash (File exists)");
    // The writers that still trash first say the same.
    EXPECT_EQ(messageOf([&] { fileOf(path).OverwriteIfNeeded(Overwrite::Yes); }),
              "Error deleting \"" + path + "\": could not put it in the Trash (File exists)");
    EXPECT_EQ(ReadFileBytes(path), "earlier");
    EXPECT_THAT(namesIn(folder), ElementsAre("take.txt"));
}

/** A rename that fails after the earlier file went into the Trash takes it out again: the file
    stays under its name, and the Trash keeps neither the entry nor its record. */
TEST(TemporaryFile, FailedRenameLeavesNothingInTheTrash)
{
    const std::string trash = kel_test::TemporaryFolder() + "/.local/share/Trash";
    const std::string folder = folderNamed("unrenamed");
    const std::string path = folder + "/take.txt";
    WriteFile(path, "earlier");
    const auto trashNames = [&](const char* part) { return namesIn(trash + "/" + part); };
    const std::vector<std::string> filesBefore = trashNames("files");
    const std::vector<std::string> infoBefore = trashNames("info");
    {
        const kel_test::RenameFailure failure(path, EIO);
        EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(path), String("new"), Overwrite::Yes); }),
                  "Error writing file \"" + path + "\" (Input/output error)");
        EXPECT_EQ(failure.Refused(), 1);
    }
    EXPECT_EQ(ReadFileBytes(path), "earlier");
    EXPECT_THAT(namesIn(folder), ElementsAre("take.txt"));
    EXPECT_EQ(trashNames("files"), filesBefore);
    EXPECT_EQ(trashNames("info"), infoBefore);
    // The next replacement goes through and trashes the earlier file once.
    TemporaryFile::ReplaceContent(fileOf(path), String("new"), Overwrite::Yes);
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(trashNames("info").size(), infoBefore.size() + 1);
}

/** Written through a symbolic link: the file it names is replaced (its temporary file beside it),
    the link stays; a link to nothing is refused, not followed. */
TEST(TemporaryFile, SymbolicLinksAreWrittenThrough)
{
    const std::string targets = folderNamed("linked/targets");
    const std::string links = folderNamed("linked/links");
    const std::string target = targets + "/preset.txt";
    WriteFile(target, "earlier");
    const std::string link = links + "/preset.txt";
    ASSERT_EQ(symlink("../targets/preset.txt", link.c_str()), 0);

    TemporaryFile::ReplaceContent(fileOf(link), String("new"), Overwrite::Yes);
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), "../targets/preset.txt");
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(trashedContent(target), "earlier");
    EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(link), String("newer"), Overwrite::No); }),
              "File already exists \"" + link + "\"");
    EXPECT_EQ(ReadFileBytes(target), "new");

    const std::string dangling = links + "/dangling.txt";
    ASSERT_EQ(symlink("../targets/missing.txt", dangling.c_str()), 0);
    EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(dangling), String("x"), Overwrite::Yes); }),
              "Error writing file \"" + dangling + "\" (dangling symbolic link)");
    EXPECT_EQ(std::filesystem::read_symlink(dangling).string(), "../targets/missing.txt");
    EXPECT_THAT(namesIn(targets), ElementsAre("preset.txt"));
    EXPECT_THAT(namesIn(links), ElementsAre("dangling.txt", "preset.txt"));
    const std::vector<std::string> trashed = kel_test::TrashListedPaths();
    EXPECT_EQ(std::count(trashed.begin(), trashed.end(), target), 1);
    EXPECT_EQ(std::count(trashed.begin(), trashed.end(), link), 0);
}

/** While a file is replaced, its name never stands empty: a reader looking again and again
    always finds a file there. */
TEST(TemporaryFile, TheNameIsNeverEmptyWhileReplaced)
{
    const std::string path = folderNamed("watched") + "/watched.txt";
    WriteFile(path, "0");
    std::atomic<bool> done{false};
    std::atomic<long> looks{0};
    std::atomic<long> missing{0};
    std::thread reader([&] {
        while (!done.load())
        {
            struct stat info;
            if (lstat(path.c_str(), &info) != 0)
                ++missing;
            ++looks;
        }
    });
    for (int i = 1; i <= 200; ++i)
        TemporaryFile::ReplaceContent(fileOf(path), String(std::to_string(i).c_str()), Overwrite::Yes);
    done = true;
    reader.join();
    EXPECT_EQ(missing.load(), 0) << "of " << looks.load() << " looks";
    EXPECT_EQ(ReadFileBytes(path), "200");
}

/** A file that cannot be written in full leaves nothing: no temporary file, no folder made for
    it, the earlier file as it was. */
TEST(TemporaryFile, FailureLeavesNothingBehind)
{
    const std::string folder = folderNamed("failing");
    WriteFile(folder + "/earlier.txt", "earlier");
    const std::string deep = folder + "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/deep.txt";
    {
        const kel_test::FileSizeLimit limit(100);
        EXPECT_EQ(messageOf([&] {
                      TemporaryFile::ReplaceContent(fileOf(deep), String(std::string(4234, 'x').c_str()),
                                                    Overwrite::Yes);
                  }),
                  "Error writing file \"" + deep + "\" (File too large)");
        EXPECT_EQ(messageOf([&] {
                      TemporaryFile::ReplaceContent(fileOf(folder + "/earlier.txt"),
                                                    String(std::string(4234, 'x').c_str()), Overwrite::Yes);
                  }),
                  "Error writing file \"" + folder + "/earlier.txt\" (File too large)");
    }
    EXPECT_THAT(namesIn(folder), ElementsAre("earlier.txt"));
    EXPECT_EQ(ReadFileBytes(folder + "/earlier.txt"), "earlier");

    // Without folders made for it, a file in a missing folder is not created.
    EXPECT_EQ(messageOf([&] {
                  TemporaryFile::ReplaceContent(fileOf(folder + "/missing/x.coll"), String("x"), Overwrite::Yes, false);
              }),
              "Could not open file \"" + folder + "/missing/x.coll\". Unsupported format? (No such file or directory)");
    EXPECT_THAT(namesIn(folder), ElementsAre("earlier.txt"));

    // A name holding a 0 byte names no file: refused before any folder is made (the system would
    // take the name cut at the 0 byte).
    for (const std::string& name : {std::string("sub\0dir/x.txt", 14), std::string("x\0.txt", 6)})
    {
        const std::string path = folder + "/" + name;
        EXPECT_THAT(messageOf([&] {
                        TemporaryFile::ReplaceContent(File(String(path)), String("x"), Overwrite::Yes);
                    }),
                    testing::EndsWith("Unsupported format? (Invalid argument)"));
        EXPECT_THAT(namesIn(folder), ElementsAre("earlier.txt"));
    }
}

/** On a real small disk: a read-only one, and one without inodes left, give their reasons. */
TEST(TemporaryFile, SmallDisksGiveTheirReasons)
{
    kel_test::SmallTmpfs disk("tmpfs-reasons", "size=200k");
    if (!disk.IsMounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string& root = disk.Path();
    WriteFile(root + "/earlier.txt", "earlier");
    ASSERT_TRUE(disk.SetReadOnly(true));
    EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(root + "/earlier.txt"), String("new"), Overwrite::Yes); }),
              "Could not open file \"" + root + "/earlier.txt\". Unsupported format? (Read-only file system)");
    EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(root + "/sub/new.txt"), String("new"), Overwrite::Yes); }),
              "Could not open file \"" + root + "/sub/new.txt\". Unsupported format? (Read-only file system)");
    EXPECT_EQ(ReadFileBytes(root + "/earlier.txt"), "earlier");
    ASSERT_TRUE(disk.SetReadOnly(false));

    kel_test::SmallTmpfs few("tmpfs-inodes", "size=200k,nr_inodes=3");
    ASSERT_TRUE(few.IsMounted());
    WriteFile(few.Path() + "/a", "a");
    WriteFile(few.Path() + "/b", "b");
    EXPECT_EQ(messageOf([&] { TemporaryFile::ReplaceContent(fileOf(few.Path() + "/a"), String("new"), Overwrite::Yes); }),
              "Could not open file \"" + few.Path() + "/a\". Unsupported format? (No space left on device)");
    EXPECT_THAT(namesIn(few.Path()), ElementsAre("a", "b"));
}
