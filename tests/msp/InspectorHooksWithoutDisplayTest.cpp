// vorn5.vavozuzov.ovize~ with no X server to show its inspector windows on: the messages under
// "/help", "/status" and "/snapshot" and the double-click are errors, everything else works.

#include "MaxSimHost.h"
#include "TestSupport.h"
#include "XConnections.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

#if KEL_TEST_WITH_GUI

// Run before the row below, which has JUCE try a display: in a process of its own (as ctest
// runs each row) or first in the program, no X connection is made before.
TEST(InspectorHooksWithoutDisplay, AnUnsetOrEmptyDisplayNamesNoneAndNoServerIsAsked)
{
    // JUCE falls back to ":0.0" without DISPLAY: a host started without a display must neither
    // show windows on whatever server answers there nor depend on it.
    struct Row
    {
        const char* name;
        const char* display; ///< null: unset
    };
    for (const Row& row : {Row{"unset", nullptr}, Row{"empty", ""}})
    {
        const kel_test::ScopedEnvironment environment("DISPLAY", row.display);
        const long triedBefore = kel_test::XConnectionsTried();
        maxsim::Host host;
        host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        t_object* box = host.CreateBox(std::string(className) + " @speakers 2");
        ASSERT_NE(box, nullptr) << row.name;
        for (const char* message : {"/status/open", "/help/open", "/snapshot/open", "/status/copytoclipboard"})
        {
            host.ClearConsole();
            host.SendText(box, message);
            host.RunMainLoop(20);
            const std::vector<maxsim::ConsoleLine> lines = host.GetConsole();
            ASSERT_EQ(lines.size(), 1u) << row.name << ": " << message;
            EXPECT_EQ(lines[0].kind, maxsim::ConsoleKind::error) << lines[0].text;
            EXPECT_EQ(lines[0].text.rfind(std::string("error occurred when processing \"") + message +
                                              "\". Reason: no display to show windows on",
                                          0),
                      0u)
                << row.name << ": " << lines[0].text;
        }
        host.ClearConsole();
        host.DoubleClick(box);
        host.RunMainLoop(20);
        const std::vector<maxsim::ConsoleLine> lines = host.GetConsole();
        ASSERT_EQ(lines.size(), 1u) << row.name;
        EXPECT_NE(lines[0].text.find("no display to show windows on"), std::string::npos) << lines[0].text;

        // A snapshot copied to the clipboard stays in the process's own.
        host.ClearConsole();
        std::vector<char> buffer(1024);
        osc::OutboundPacketStream stream(buffer.data(), buffer.size());
        stream << osc::BeginBundleImmediate << osc::BeginMessage("/snapshot/add") << osc::EndMessage
               << osc::BeginMessage("/snapshot/1/copytoclipboard") << osc::EndMessage << osc::EndBundle;
        host.Send(box, "FullPacket",
                  {maxsim::Atom::Long(static_cast<t_atom_long>(stream.Size())),
                   maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(stream.Data())))});
        host.RunMainLoop(20);
        EXPECT_TRUE(host.GetConsole().empty()) << row.name << ": " << host.GetConsole()[0].text;
        host.FreeBox(box);
        EXPECT_EQ(kel_test::XConnectionsTried(), triedBefore) << row.name;
    }
}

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
#else
// Built without the GUI library the object has no windows at all: the inspector messages are
// refused as such whatever the display, and the double-click opens nothing.
TEST(InspectorHooksWithoutTheGuiLibrary, InspectorMessagesSayTheBuildHasNoWindows)
{
    for (const char* display : {":4093", ""})
    {
        const kel_test::ScopedEnvironment environment("DISPLAY", display);
        maxsim::Host host;
        host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        t_object* box = host.CreateBox(std::string(className) + " @speakers 2");
        ASSERT_NE(box, nullptr);
        // The snapshot manager's own messages are still refused for where they are taken.
        struct Row
        {
            const char* message;
            const char* reason;
        };
        const char* const noWindows = "this build has no windows";
        for (const Row& row : {Row{"/status/open", noWindows}, Row{"/help/open", noWindows},
                               Row{"/snapshot/open", noWindows}, Row{"/snapshot/font/size 14", noWindows},
                               Row{"/status/copytoclipboard", noWindows},
                               Row{"/snapshot/1/recall", "snapshot messages are taken in a FullPacket or a preset's lines"}})
        {
            host.ClearConsole();
            host.SendText(box, row.message);
            host.RunMainLoop(20);
            const std::vector<maxsim::ConsoleLine> lines = host.GetConsole();
            ASSERT_EQ(lines.size(), 1u) << row.message;
            EXPECT_EQ(lines[0].kind, maxsim::ConsoleKind::error) << lines[0].text;
            EXPECT_EQ(lines[0].text.rfind(std::string("error occurred when processing \"") + row.message +
                                              "\". Reason: " + row.reason,
                                          0),
                      0u)
                << lines[0].text;
        }
        host.ClearConsole();
        host.DoubleClick(box);
        host.RunMainLoop(20);
        EXPECT_TRUE(host.GetConsole().empty()) << host.GetConsole()[0].text;
        host.FreeBox(box);
    }
}
#endif
} // namespace
