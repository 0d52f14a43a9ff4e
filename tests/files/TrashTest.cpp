#include "files/KelFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using kel::File;
using kel::Overwrite;

namespace
{
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool existsAtAll(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

/** Every test trashes into a Trash of its own: XDG_DATA_HOME points to a folder that does not exist yet. */
class Trash : public testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        const std::string base = kel_test::TemporaryFolder() + "/trash-" + std::to_string(++counter);
        folder = base + "/files here";
        dataHome = base + "/share";
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        previous = std::getenv("XDG_DATA_HOME");
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }

    void TearDown() override { setenv("XDG_DATA_HOME", previous.c_str(), 1); }

    std::string at(const std::string& name) const { return folder + "/" + name; }
    std::string trash(const std::string& name) const { return dataHome + "/Trash/" + name; }

    /** The original paths that trash-list reports, in its order. */
    static std::vector<std::string> listedPaths()
    {
        int status = -1;
        const auto lines = kel_test::SplitLines(kel_test::RunProgram({"trash-list"}, &status));
        EXPECT_EQ(status, 0);
        std::vector<std::string> paths;
        const std::regex line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$");
        for (const auto& l : lines)
        {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(l, match, line)) << l;
            if (!match.empty())
                paths.push_back(match[1]);
        }
        return paths;
    }

    std::string folder;
    std::string dataHome;
    std::string previous;
};
} // namespace

TEST_F(Trash, ReplacedFilesAreKeptUnderFreshNamesWithTheirOriginalPath)
{
    const std::string path = at("take 100%\xc3\xa9.wav");
    const File file(path.c_str());
    for (const char* content : {"first", "second", "third"})
    {
        writeFile(path, content);
        ASSERT_TRUE(file.OverwriteIfNeeded(Overwrite::Yes));
        EXPECT_FALSE(existsAtAll(path));
    }

    EXPECT_EQ(listedPaths(), std::vector<std::string>(3, path));

    // Nothing trashed earlier was replaced.
    const std::string name = "take 100%\xc3\xa9.wav";
    EXPECT_EQ(kel_test::ReadFileBytes(trash("files/" + name)), "first");
    EXPECT_EQ(kel_test::ReadFileBytes(trash("files/" + name + ".2")), "second");
    EXPECT_EQ(kel_test::ReadFileBytes(trash("files/" + name + ".3")), "third");

    const std::string info = kel_test::ReadFileBytes(trash("info/" + name + ".trashinfo"));
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=.*take%20100%25%C3%A9\\.wav\n"
                                                  "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
}

TEST_F(Trash, CreatesItsFoldersPrivately)
{
    writeFile(at("a.txt"), "a");
    ASSERT_TRUE(File(at("a.txt").c_str()).macMoveToTrash());
    for (const char* sub : {"", "files", "info"})
    {
        const auto mode = kel_test::SplitLines(kel_test::RunProgram({"stat", "-c", "%a", trash(sub)}));
        ASSERT_FALSE(mode.empty());
        EXPECT_EQ(mode[0], "700") << sub;
    }
    EXPECT_EQ(kel_test::ReadFileBytes(trash("files/a.txt")), "a");
}

TEST_F(Trash, NothingToTrashIsSuccess)
{
    EXPECT_TRUE(File(at("missing").c_str()).macMoveToTrash());
    EXPECT_TRUE(File().macMoveToTrash());
    EXPECT_FALSE(existsAtAll(trash("")));
}

TEST_F(Trash, FromAnotherFileSystemTheFileIsCopiedIn)
{
    struct stat here;
    struct stat there;
    if (stat(folder.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    std::string pattern = "/dev/shm/kel-trash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string path = pattern + "/remote.txt";
    writeFile(path, "remote content");

    EXPECT_TRUE(File(path.c_str()).macMoveToTrash());
    EXPECT_FALSE(existsAtAll(path));
    EXPECT_EQ(kel_test::ReadFileBytes(trash("files/remote.txt")), "remote content");
    EXPECT_EQ(listedPaths(), std::vector<std::string>{path});
    rmdir(pattern.c_str());
}

TEST_F(Trash, FallsBackToTheHomeTrashFolder)
{
    // A data folder below a plain file cannot be created.
    writeFile(at("blocker"), "x");
    setenv("XDG_DATA_HOME", at("blocker/share").c_str(), 1);

    const std::string home = kel_test::TemporaryFolder();
    for (const char* content : {"one", "two"})
    {
        writeFile(at("fallback.txt"), content);
        EXPECT_TRUE(File(at("fallback.txt").c_str()).OverwriteIfNeeded(Overwrite::Yes));
        EXPECT_FALSE(existsAtAll(at("fallback.txt")));
    }
    EXPECT_EQ(kel_test::ReadFileBytes(home + "/.Trash/fallback.txt"), "one");
    EXPECT_EQ(kel_test::ReadFileBytes(home + "/.Trash/fallback.txt.2"), "two");
}
