// The first inspector window that vorn5.vavozuzov.ovize~ opens in a process, in processes of
// their own: the window manager meets the process's first native windows, and the host's main
// loop drives JUCE. Seen from outside, as X windows.

#include "MaxSimHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

/** An inspector window and the size its content is made at. */
struct Window
{
    const char* name;
    int width, height;
};
const Window inspectorWindows[] = {{"help", 600, 600}, {"status", 600, 600}, {"snapshot", 450, 350}};

void PrintTo(const Window& window, std::ostream* stream)
{
    *stream << window.name << " window";
}

/** A number that follows the label in a tool's output; -1 when the label is missing. */
int numberAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size()));
}

/** The word that follows the label in a tool's output; empty when the label is missing. */
std::string wordAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    if (at == std::string::npos)
        return {};
    const auto start = at + label.size();
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

/** The numbers of an X property as xprop prints it ("NAME(CARDINAL) = 1, 2, 3"); empty when
    the window has none. */
std::vector<int> cardinalsOf(const std::string& text)
{
    std::vector<int> values;
    const auto at = text.find(" = ");
    if (at == std::string::npos)
        return values;
    std::istringstream numbers(text.substr(at + 3));
    for (std::string number; std::getline(numbers, number, ',');)
        values.push_back(std::atoi(number.c_str()));
    return values;
}

/** Where the content may stand along one axis once its frame (before and after it) is kept in
    the work area, as start and length: the whole frame inside when it fits; else its start at
    the work area's, at its length or (where the window manager will not show it so: icewm)
    made as long as the work area. */
std::vector<std::pair<int, int>> keptInside(int start, int length, int before, int after, int areaStart,
                                            int areaLength)
{
    const int outer = before + length + after;
    if (outer <= areaLength)
        return {{std::clamp(start - before, areaStart, areaStart + areaLength - outer) + before, length}};
    return {{areaStart + before, length}, {areaStart + before, areaLength - before - after}};
}

class FirstWindowOfAnObject : public testing::TestWithParam<Window>
{
protected:
    /** Runs an X tool while the host's main loop turns (the windows may have to answer it),
        reading again while a window vanishes mid-walk. */
    std::string run(const std::vector<std::string>& argv)
    {
        host.RunMainLoop(20);
        return kel_test::ReadWindowsWhileTurning(argv, [this] { host.RunMainLoop(2); }).output;
    }

    /** Where the X server shows a window: "WxH+X+Y" of its content on the screen. */
    std::string boundsOf(const std::string& id)
    {
        const auto info = run({"xwininfo", "-id", id});
        return std::to_string(numberAfter(info, "Width: ")) + "x" + std::to_string(numberAfter(info, "Height: ")) +
               "+" + std::to_string(numberAfter(info, "Absolute upper-left X: ")) + "+" +
               std::to_string(numberAfter(info, "Absolute upper-left Y: "));
    }

    /** The window manager's frame around a window (the root's child that holds it), as
        "WxH+X+Y"; empty while there is none. */
    std::string frameOf(const std::string& window)
    {
        const auto frame = kel_test::RootChildHolding(run({"xwininfo", "-root", "-tree"}), std::stoul(window, nullptr, 0));
        int width = 0, height = 0, left = 0, top = 0, x = 0, y = 0;
        if (frame.id == std::stoul(window, nullptr, 0) ||
            std::sscanf(frame.geometry.c_str(), "%dx%d%d%d %d%d", &width, &height, &left, &top, &x, &y) != 6)
            return {};
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    }

    /** The window manager's name, its first word in lower case ("openbox", "icewm", ...). */
    std::string windowManagerName()
    {
        const auto check = wordAfter(run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}), "window id # ");
        const auto text = check.empty() ? std::string() : run({"xprop", "-id", check, "_NET_WM_NAME"});
        const auto start = text.find('"');
        std::string name = start == std::string::npos ? "none" : text.substr(start + 1);
        name = name.substr(0, name.find_first_of(" \""));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name;
    }

    maxsim::Host host;
};
} // namespace

// Run in processes of their own by the test below; by hand, for many processes, with
// --gtest_also_run_disabled_tests and a filter on one window.
TEST_P(FirstWindowOfAnObject, DISABLED_OpensAtItsSizeAndPlace)
{
    const Window window = GetParam();
    const std::string name = window.name;
    host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    t_object* box = host.CreateBox(std::string(className) + " @speakers 2");
    ASSERT_NE(box, nullptr);
    host.SendText(box, "/" + name + "/open");

    std::string id;
    ASSERT_TRUE(host.RunMainLoopUntil(
        [&] {
            std::istringstream ids(
                run({"xdotool", "search", "--name", "^" + name + " window \\[ vorn5\\.vavozuzov\\.ovize~ \\]$"}));
            return static_cast<bool>(ids >> id);
        },
        60000))
        << name << " window not made";
    // Centred on the screen at its content's size, where the frame the window manager puts
    // around it is whole in the work area there; else with the frame moved into the work area,
    // or, larger than it, with its top-left corner at the work area's.
    const auto root = run({"xwininfo", "-root"});
    const int left = (numberAfter(root, "Width: ") - window.width) / 2;
    const int top = (numberAfter(root, "Height: ") - window.height) / 2;
    const auto area = cardinalsOf(run({"xprop", "-root", "_NET_WORKAREA"}));
    ASSERT_GE(area.size(), 4u);
    std::string asked, shown;
    EXPECT_TRUE(host.RunMainLoopUntil(
        [&] {
            // Left, right, top and bottom, once the window manager has framed the window.
            const auto frame = cardinalsOf(run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}));
            if (frame.size() != 4)
                return false;
            shown = boundsOf(id);
            asked.clear();
            for (const auto& [x, width] : keptInside(left, window.width, frame[0], frame[1], area[0], area[2]))
                for (const auto& [y, height] : keptInside(top, window.height, frame[2], frame[3], area[1], area[3]))
                {
                    const std::string bounds = std::to_string(width) + "x" + std::to_string(height) + "+" +
                                               std::to_string(x) + "+" + std::to_string(y);
                    if (bounds == shown || asked.empty())
                        asked = bounds;
                }
            return shown == asked;
        },
        60000))
        << name << " window at " << shown << ", asked " << asked;
    std::printf("%s window on the %s screen under %s: %s\n", name.c_str(),
                (std::to_string(numberAfter(root, "Width: ")) + "x" + std::to_string(numberAfter(root, "Height: "))).c_str(),
                windowManagerName().c_str(), shown.c_str());
    // Once there it stays (the place keeper settles within a fraction of this).
    host.RunMainLoop(1000);
    EXPECT_EQ(boundsOf(id), asked) << name << " window";

    // The window in the window manager's frame, for looking at.
    const auto frame = frameOf(id);
    ASSERT_FALSE(frame.empty()) << name << " window is framed";
    std::filesystem::create_directories(KEL_GUI_SCREENSHOT_DIR);
    run({"import", "-window", "root", "-crop", frame, "+repage",
         std::string(KEL_GUI_SCREENSHOT_DIR) + "/first-window-" + windowManagerName() + "-" + name + ".png"});
    host.FreeBox(box);
    host.RunMainLoop(50);
}

INSTANTIATE_TEST_SUITE_P(Inspector, FirstWindowOfAnObject, testing::ValuesIn(inspectorWindows),
                         [](const testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

TEST(InspectorHooksFirstWindow, EveryWindowOpensFirstInAProcessAtItsSizeAndPlace)
{
    // The window manager takes a process's first window as it comes, its size and place still
    // being set: each window is opened first, by its object's message, in processes of its own.
    char executable[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    ASSERT_GT(length, 0);
    for (int round = 0; round < 2; ++round)
        for (const Window& window : inspectorWindows)
        {
            int status = -1;
            const auto output = kel_test::RunProgram(
                {"timeout", "300", executable,
                 std::string("--gtest_filter=Inspector/FirstWindowOfAnObject.DISABLED_OpensAtItsSizeAndPlace/") +
                     window.name,
                 "--gtest_also_run_disabled_tests"},
                &status, {}, true);
            EXPECT_EQ(status, 0) << window.name << ", round " << round << ":\n" << output;
            EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
            EXPECT_EQ(output.find("JUCE Assertion"), std::string::npos) << output;
            // Where it came up.
            const auto shown = output.find(std::string(window.name) + " window on the ");
            if (shown != std::string::npos)
                std::printf("%s\n", output.substr(shown, output.find('\n', shown) - shown).c_str());
        }
}
