#include "files/KelFile.h"

#include "FileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

using kel::File;
using kel::Overwrite;
using kel_test::ExistsAtAll;
using kel_test::WriteFile;

namespace
{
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
        dataHomeVariable = std::make_unique<kel_test::ScopedEnvironment>("XDG_DATA_HOME", dataHome.c_str());
    }

    std::string at(const std::string& name) const { return folder + "/" + name; }
    std::string trash(const std::string& name) const { return dataHome + "/Trash/" + name; }

    /** The original paths that trash-list reports, in its order. */
    static std::vector<std::string> listedPaths() { return kel_test::TrashListedPaths(); }

    std::string folder;
    std::string dataHome;
    std::unique_ptr<kel_test::ScopedEnvironment> dataHomeVariable;
};
} // namespace

TEST_F(Trash, ReplacedFilesAreKeptUnderFreshNamesWithTheirOriginalPath)
{
    const std::string path = at("take 100%\xc3\xa9.wav");
    const File file(path.c_str());
    for (const char* content : {"first", "second", "third"})
    {
        WriteFile(path, content);
        ASSERT_TRUE(file.OverwriteIfNeeded(Overwrite::Yes));
        EXPECT_FALSE(ExistsAtAll(path));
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
    WriteFile(at("a.txt"), "a");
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
    EXPECT_FALSE(ExistsAtAll(trash("")));
}

TEST_F(Trash, FromAnotherFileSystemTheFileIsCopiedIn)
{
    const std::string other = kel_test::OtherDeviceFolder(folder);
    if (other.empty())
        GTEST_SKIP() << "no second file system";
    const std::string path = other + "/remote.txt";
    WriteFile(path, "remote content");

    EXPECT_TRUE(File(path.c_str()).macMoveToTrash());
    EXPECT_FALSE(ExistsAtAll(path));
    EXPECT_EQ(kel_test::ReadFileBytes(trash("files/remote.txt")), "remote content");
    EXPECT_EQ(listedPaths(), std::vector<std::string>{path});

    // A name too long for an info file beside it goes to the home folder's Trash, copied under a
    // short temporary name.
    const std::string longest(250, 'l');
    WriteFile(other + "/" + longest, "long name");
    EXPECT_TRUE(File((other + "/" + longest).c_str()).macMoveToTrash());
    EXPECT_FALSE(ExistsAtAll(other + "/" + longest));
    EXPECT_EQ(kel_test::ReadFileBytes(kel_test::TemporaryFolder() + "/.Trash/" + longest), "long name");
    rmdir(other.c_str());
}

TEST_F(Trash, FallsBackToTheHomeTrashFolder)
{
    // A data folder below a plain file cannot be created.
    WriteFile(at("blocker"), "x");
    const kel_test::ScopedEnvironment blocked("XDG_DATA_HOME", at("blocker/share").c_str());

    const std::string home = kel_test::TemporaryFolder();
    for (const char* content : {"one", "two"})
    {
        WriteFile(at("fallback.txt"), content);
        EXPECT_TRUE(File(at("fallback.txt").c_str()).OverwriteIfNeeded(Overwrite::Yes));
        EXPECT_FALSE(ExistsAtAll(at("fallback.txt")));
    }
    EXPECT_EQ(kel_test::ReadFileBytes(home + "/.Trash/fallback.txt"), "one");
    EXPECT_EQ(kel_test::ReadFileBytes(home + "/.Trash/fallback.txt.2"), "two");
}
