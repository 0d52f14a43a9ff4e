#include "files/KelFile.h"

#include "CpuTime.h"
#include "FileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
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

    /** From now on the test trashes into another Trash of its own. */
    void useAnotherTrash()
    {
        static int counter = 0;
        dataHomeVariable.reset();
        dataHome = folder + " share " + std::to_string(++counter);
        dataHomeVariable = std::make_unique<kel_test::ScopedEnvironment>("XDG_DATA_HOME", dataHome.c_str());
    }

    /** The names in a folder of the Trash, sorted. */
    std::set<std::string> namesIn(const std::string& sub) const
    {
        std::set<std::string> names;
        if (DIR* dir = opendir(trash(sub).c_str()))
        {
            while (const dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.insert(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    /** The entry names of the files folder, each followed by ".trashinfo". */
    std::set<std::string> infoNamesOfFiles() const
    {
        std::set<std::string> names;
        for (const std::string& name : namesIn("files"))
            names.insert(name + ".trashinfo");
        return names;
    }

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

TEST_F(Trash, ANameIsFoundAmongTakenOnesWithoutLeavingRecordsBehind)
{
    // Entries x, x.2, ... taken as listed (in files/, info/ or both, as another process may have
    // left them mid-way); the new entry takes a free name, every record has its file, and
    // trash-list lists what was put there.
    enum Where
    {
        both,
        fileOnly,
        infoOnly
    };
    const struct
    {
        std::vector<int> taken;
        Where where;
    } rows[] = {
        {{}, both},           {{1}, both},           {{1, 2}, both},        {{1, 2, 3}, both},
        {{1, 2, 3, 4, 5, 6, 7}, both},                {{1, 2, 3, 4, 5, 6, 7, 8}, both},
        {{1, 2, 4}, both},    {{1, 3, 4, 5}, both},  {{2, 3}, both},        {{1, 2, 3}, fileOnly},
        {{1, 2, 3}, infoOnly}, {{1, 2, 4, 8, 16}, fileOnly},
    };
    const std::string name = "take.txt";
    for (const auto& row : rows)
    {
        useAnotherTrash();
        ASSERT_TRUE(kel::File(trash("files").c_str()).CreateDirectory());
        ASSERT_TRUE(kel::File(trash("info").c_str()).CreateDirectory());
        std::set<std::string> takenNames;
        for (const int number : row.taken)
        {
            const std::string entry = number == 1 ? name : name + "." + std::to_string(number);
            takenNames.insert(entry);
            if (row.where != infoOnly)
                WriteFile(trash("files/" + entry), "earlier");
            if (row.where != fileOnly)
                WriteFile(trash("info/" + entry + ".trashinfo"), "[Trash Info]\nPath=" + at(name) + "\nDeletionDate=2020-01-01T00:00:00\n");
        }
        const std::set<std::string> filesBefore = namesIn("files");
        const std::set<std::string> infoBefore = namesIn("info");

        WriteFile(at(name), "new");
        ASSERT_TRUE(File(at(name).c_str()).macMoveToTrash());
        std::set<std::string> added;
        std::set<std::string> filesAfter = namesIn("files");
        std::set_difference(filesAfter.begin(), filesAfter.end(), filesBefore.begin(), filesBefore.end(),
                            std::inserter(added, added.end()));
        ASSERT_EQ(added.size(), 1u);
        const std::string entry = *added.begin();
        EXPECT_EQ(takenNames.count(entry), 0u) << entry;
        EXPECT_TRUE(std::regex_match(entry, std::regex("take\\.txt(\\.[0-9]+)?"))) << entry;
        EXPECT_EQ(kel_test::ReadFileBytes(trash("files/" + entry)), "new");
        // One record more: the new entry's, and no other.
        std::set<std::string> infoExpected = infoBefore;
        infoExpected.insert(entry + ".trashinfo");
        EXPECT_EQ(namesIn("info"), infoExpected) << entry;
        if (row.where == both)
        {
            EXPECT_EQ(namesIn("info"), infoNamesOfFiles());
            EXPECT_EQ(listedPaths(), std::vector<std::string>(row.taken.size() + 1, at(name)));
        }
    }
}

TEST_F(Trash, TrashersOfOneNameAtOnceEachGetTheirOwnEntry)
{
    // Four threads trash files of one name from folders of their own: a name another took first
    // sends the later one further up; nothing is replaced and no record is left without its file.
    constexpr int threads = 4;
    constexpr int each = 40;
    std::vector<std::thread> trashers;
    for (int t = 0; t < threads; ++t)
    {
        const std::string own = at("from " + std::to_string(t));
        ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
        trashers.emplace_back([own, t] {
            for (int i = 0; i < each; ++i)
            {
                WriteFile(own + "/same.txt", std::to_string(t) + ":" + std::to_string(i));
                EXPECT_TRUE(File((own + "/same.txt").c_str()).macMoveToTrash());
            }
        });
    }
    for (std::thread& trasher : trashers)
        trasher.join();

    const std::set<std::string> files = namesIn("files");
    EXPECT_EQ(files.size(), static_cast<size_t>(threads * each));
    EXPECT_EQ(namesIn("info"), infoNamesOfFiles());
    std::set<std::string> contents;
    for (const std::string& entry : files)
        contents.insert(kel_test::ReadFileBytes(trash("files/" + entry)));
    EXPECT_EQ(contents.size(), static_cast<size_t>(threads * each));
    EXPECT_EQ(listedPaths().size(), static_cast<size_t>(threads * each));
}

TEST_F(Trash, TheCostOfAnEntryGrowsSlowerThanTheEntriesOfItsName)
{
    // Trashing n files of one name: 4x the files may take at most 8x the CPU time (a name found
    // by trying every earlier one makes it 16x).
    const std::string name = at("again.txt");
    const auto trashMany = [&](int count) {
        return kel_test::LeastCpuSeconds([&] {
            useAnotherTrash();
            for (int i = 0; i < count; ++i)
            {
                WriteFile(name, "x");
                ASSERT_TRUE(File(name.c_str()).macMoveToTrash());
            }
        });
    };
    const double small = trashMany(200);
    const double large = trashMany(800);
    EXPECT_LT(large, 8.0 * small) << small << " s for 200, " << large << " s for 800";
}
