// vorn5.vavozuzov.ovize~ with no X server to show its inspector windows on: the messages under
// "/help", "/status" and "/snapshot" and the double-click are errors, everything else works.

#include "MaxSimHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

TEST(InspectorHooksWithoutDisplay, InspectorMessagesAndTheDoubleClickAreErrors)
{
    // A display no server answers, whatever the environment of the test run.
    ::setenv("DISPLAY", ":4093", 1);
    maxsim::Host host;
    host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    t_object* box = host.CreateBox(std::string(className) + " @speakers 2");
    ASSERT_NE(box, nullptr);
    host.ClearConsole();

    host.SendText(box, "/status/open");
    host.DoubleClick(box);
    host.SendText(box, "/statusbar");
    host.RunMainLoop(20);
    const std::vector<maxsim::ConsoleLine> lines = host.GetConsole();
    ASSERT_EQ(lines.size(), 3u);
    for (const maxsim::ConsoleLine& line : lines)
        EXPECT_EQ(line.kind, maxsim::ConsoleKind::error) << line.text;
    const std::string expected =
        "error occurred when processing \"/status/open\". Reason: no display to show windows on";
    EXPECT_EQ(lines[0].text.rfind(expected, 0), 0u) << lines[0].text;
    EXPECT_NE(lines[1].text.find("no display to show windows on"), std::string::npos) << lines[1].text;
    EXPECT_NE(lines[2].text.find("unsupported message ?"), std::string::npos) << lines[2].text;

    // From the scheduler the message is taken there; the failure comes when the main thread
    // tries to build the windows.
    host.ClearConsole();
    host.SendText(box, "/status/open", maxsim::ThreadRole::scheduler);
    EXPECT_TRUE(host.GetConsole().empty());
    ASSERT_TRUE(host.RunMainLoopUntil([&] { return !host.GetConsole().empty(); }, 20000));
    EXPECT_EQ(host.GetConsole()[0].text.rfind(expected, 0), 0u) << host.GetConsole()[0].text;
    host.FreeBox(box);
}
} // namespace
