// The session log of a whole calibration through maxsim: every loudspeaker's start is logged,
// also the first, which makes the log's folder.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
/** The lines of the one session log in the folder; none when there is none or more than one. */
std::vector<std::string> sessionLogLines(const std::string& folder)
{
    std::vector<std::string> logs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("session_log_", 0) == 0)
            logs.push_back(entry.path().string());
    if (logs.size() != 1)
        return {};
    return kel_test::SplitLines(kel_test::ReadFileBytes(logs.front()));
}

size_t countEnding(const std::vector<std::string>& lines, const std::string& end)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0 ? 1 : 0;
    return count;
}
} // namespace

TEST(SessionLogCommandLine, EveryStartOfACalibrationIsLoggedInAFolderItMakes)
{
    // The default folder, ~/rvk, in a fresh home, and in a home not made yet.
    const std::string fresh = kel_test::TemporaryFolder() + "/session-log-home";
    std::filesystem::create_directory(fresh);
    for (const std::string& home : {fresh, fresh + "/not/made"})
    {
        SCOPED_TRACE(home);
        const kel_test::ScopedEnvironment environment("HOME", home.c_str());
        int status = -1;
        const std::string output = kel_test::RunProgram(
            {MAXSDK_MAXSIM, "--quiet", "--time-limit", "600", "--wait-for-work", VORN_CALIBRATE_DELAY_MODULE,
             "vorn5.vavozuzov.ovize~ @speakers 8 @initwith \"/sweep/order 10\"", "--delays",
             "100,120,140,160,180,200,220,240", "/start"},
            &status);
        ASSERT_EQ(status, 0) << output;
        const std::vector<std::string> lines = sessionLogLines(home + "/rvk");
        ASSERT_FALSE(lines.empty()) << output;
        EXPECT_NE(lines.front().find("   Creating \"" + home + "/rvk/session_log_"), std::string::npos) << lines.front();
        EXPECT_EQ(countEnding(lines, "   Starting a new measurement"), 8u) << testing::PrintToString(lines);
    }
}
