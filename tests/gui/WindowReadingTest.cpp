// The X tools that read windows (xwininfo, xprop, xdotool) fail when a window they walk past is
// destroyed meanwhile: the helper reads again then, and only then. A stand-in tool fails with
// each tool's text for it a given number of times before it reads.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** A stand-in X tool: counts its runs in a file, writes the error text to the standard error and
    fails for the first failures runs, then writes "read on run N". */
const char* const standIn = "n=$(($(cat \"$1\" 2>/dev/null || echo 0) + 1)); echo $n >\"$1\"; "
                            "if [ $n -le $2 ]; then printf '%s\\n' \"$3\" >&2; exit 1; fi; echo \"read on run $n\"";

struct ToolRun
{
    kel_test::WindowReading reading;
    int runs = 0;
};

/** Runs the stand-in that fails with the error text for the first failures runs, with the
    further arguments (as the asked tool's arguments). */
ToolRun runStandIn(const std::string& error, int failures, const std::vector<std::string>& arguments = {})
{
    static int made = 0;
    const std::string counter = kel_test::TemporaryFolder() + "/tool-runs-" + std::to_string(++made);
    std::vector<std::string> argv{"sh", "-c", standIn, "tool", counter, std::to_string(failures), error};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ToolRun run;
    run.reading = kel_test::ReadWindowsWhileTurning(argv, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    std::ifstream(counter) >> run.runs;
    return run;
}

// What each tool writes when a window it reads is gone (window 0x1e00007, 31457287).
const char* const xwininfoTree = "X Error: 3: Bad Window: 0x1e00007\n  Request Major code: 15 (QueryTree)";
const char* const xwininfoChild = "X Error: 9: Bad Drawable: 0x1e00007\n  Request Major code: 14 (GetGeometry)";
const char* const xlibTool = "X Error of failed request:  BadWindow (invalid Window parameter)\n"
                             "  Major opcode of failed request:  20 (X_GetProperty)\n"
                             "  Resource id in failed request:  0x1e00007\n  Serial number of failed request:  9";

TEST(WindowReading, AToolThatMetAVanishedWindowReadsAgain)
{
    for (const char* error : {xwininfoTree, xwininfoChild, xlibTool})
    {
        const auto run = runStandIn(error, 3, {"-root", "-tree"});
        EXPECT_EQ(run.reading.status, 0) << error;
        EXPECT_FALSE(run.reading.windowVanished) << error;
        EXPECT_EQ(run.reading.output, "read on run 4\n") << error;
        EXPECT_EQ(run.runs, 4) << error;
    }
}

TEST(WindowReading, ReadingAgainEndsAfterEightRuns)
{
    const auto run = runStandIn(xwininfoTree, 100, {"-root", "-tree"});
    EXPECT_NE(run.reading.status, 0);
    EXPECT_TRUE(run.reading.windowVanished);
    EXPECT_EQ(run.runs, 8);
}

TEST(WindowReading, TheAskedWindowGoneOrAnotherFailureIsNotReadAgain)
{
    struct Row
    {
        const char* error;
        std::vector<std::string> arguments;
    };
    const std::vector<Row> rows = {
        {xwininfoTree, {"-tree", "-id", "0x1e00007"}},
        {xwininfoChild, {"-id", "31457287"}},
        {xlibTool, {"-id", "0x1e00007", "_NET_FRAME_EXTENTS"}},
        {xlibTool, {"getwindowname", "--window", "31457287"}},
        {"xwininfo: error: unable to open display \":9\"", {"-root", "-tree"}},
        {"X Error: 3: Bad Window: 0x1e00007", {"-id", "0x1e00008"}}, // another window: read again
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto run = runStandIn(rows[i].error, 1, rows[i].arguments);
        const bool again = i + 1 == rows.size();
        EXPECT_EQ(run.runs, again ? 2 : 1) << rows[i].error;
        EXPECT_EQ(run.reading.status == 0, again) << rows[i].error;
        EXPECT_FALSE(run.reading.windowVanished) << rows[i].error;
    }
}
} // namespace
