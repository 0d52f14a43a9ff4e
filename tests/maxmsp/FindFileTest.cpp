#include "MaxFiles.h"
#include "MaxMspFilePathSearcher.h"
#include "MaxMspHostFixture.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <fstream>

namespace
{
class FindFileTest : public MaxMspHostFixture
{
protected:
    void SetUp() override
    {
        MaxMspHostFixture::SetUp();
        home = kel_test::TemporaryFolder();
        searched = home + "/searched";
        mkdir(searched.c_str(), 0777);
        host->AddSearchPath(searched);
    }

    static std::string touch(const std::string& path)
    {
        std::ofstream(path) << "x";
        return path;
    }

    static std::string find(const std::string& name) { return maxmsp::FindFile(kel::String(name)).GetStdString(); }

    std::string home;
    std::string searched;
};
} // namespace

TEST_F(FindFileTest, TheFirstMatchWins)
{
    touch(searched + "/preset.txt");
    touch(searched + "/both.wav");
    touch(searched + "/both.txt");
    touch(searched + "/exact.json");
    touch(home + "/athome.txt");
    touch(home + "/exact.json");

    EXPECT_EQ(find("kemar"), "kemar");
    EXPECT_EQ(find("KeMaR"), "kemar");
    EXPECT_EQ(find("~/nowhere/x.txt"), home + "/nowhere/x.txt");
    EXPECT_EQ(find(searched + "/preset.txt"), searched + "/preset.txt");
    EXPECT_EQ(find(searched + "/missing.txt"), "");
    EXPECT_EQ(find(searched), ""); // a folder is no file
    EXPECT_EQ(find("preset.txt"), searched + "/preset.txt");
    // Without extension: the default extensions in their order (".wav" before ".txt").
    EXPECT_EQ(find("preset"), searched + "/preset.txt");
    EXPECT_EQ(find("both"), searched + "/both.wav");
    // The search path before the home folder; the home folder last.
    EXPECT_EQ(find("exact.json"), searched + "/exact.json");
    EXPECT_EQ(find("athome.txt"), home + "/athome.txt");
    EXPECT_EQ(find("athome"), "");
    EXPECT_EQ(find("nothing.txt"), "");
    EXPECT_EQ(find(""), "");

    EXPECT_EQ(maxmsp::FindFile(gensym("none")), "");
    EXPECT_EQ(maxmsp::FindFile(gensym("preset")), kel::String(searched + "/preset.txt"));
    maxmsp::MaxMspFilePathSearcher searcher;
    EXPECT_EQ(searcher.SearchInPath("preset").GetFullPathName(), kel::String(searched + "/preset.txt"));
    EXPECT_EQ(searcher.SearchInPath("nothing").GetFullPathName(), "");
}

TEST_F(FindFileTest, WhenTheSearchPathFailsTheHomeFolderStillAnswers)
{
    touch(searched + "/only.txt");
    touch(home + "/home.txt");
    host->GetFaults().locateFileFails = true;
    EXPECT_EQ(find("only.txt"), "");
    EXPECT_EQ(find("home.txt"), home + "/home.txt");
}

/** A name beginning with '/' or '~' is a path, never Max's volume form, and is found as the save of
    that name wrote it (".txt" added without extension); a name in the volume form is translated,
    not looked for on the search path or in the home folder. */
TEST_F(FindFileTest, PathsAreNeverTranslatedAndVolumeNamesAlwaysAre)
{
    mkdir((home + "/v:").c_str(), 0777);
    touch(home + "/a:b.txt");
    touch(home + "/v:/x.txt");
    touch(home + "/v:/y");
    mkdir((searched + "/v:").c_str(), 0777);
    touch(searched + "/v:/z.wav");

    EXPECT_EQ(find("~/a:b"), home + "/a:b.txt");
    EXPECT_EQ(find("~/a:b.txt"), home + "/a:b.txt");
    EXPECT_EQ(find("~/v:/x"), home + "/v:/x.txt");
    EXPECT_EQ(find(home + "/v:/x"), home + "/v:/x.txt");
    EXPECT_EQ(find(home + "/v:/y"), home + "/v:/y");
    EXPECT_EQ(find("\" ~/v:/y \""), home + "/v:/y");
    EXPECT_EQ(find("v:/z.wav"), ""); // "/Volumes/v/z.wav"
    EXPECT_EQ(find("a:b.txt"), home + "/a:b.txt"); // a lone ':' keeps the name relative
}
