#include "GuiTestSupport.h"

#include "common/OlmaGuiStartup.h"

#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace gui_test
{
namespace
{
/** Collects the assertion lines that JUCE writes to its logger. */
class AssertionLogger : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override
    {
        if (message.startsWith("JUCE Assertion failure"))
        {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back(message.toStdString());
        }
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
    }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

/** A number that follows the label in a tool's output. */
int numberAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label << " in " << text;
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + label.size()));
}

/** The bounds that xwininfo gives for a window id. */
juce::Rectangle<int> boundsOf(const std::string& id)
{
    const auto info = Tool({"xwininfo", "-id", id});
    return {numberAfter(info, "Absolute upper-left X:"), numberAfter(info, "Absolute upper-left Y:"),
            numberAfter(info, "Width:"), numberAfter(info, "Height:")};
}

AssertionLogger& assertionLogger()
{
    // Kept for the whole process: JUCE may log while static objects are destroyed.
    static auto* logger = new AssertionLogger();
    return *logger;
}
} // namespace

void GuiTest::SetUpTestSuite()
{
    // Screenshots are taken by X tools too, which do not make the folder.
    std::filesystem::create_directories(KEL_GUI_SCREENSHOT_DIR);
    juce::Logger::setCurrentLogger(&assertionLogger());
    olma::InitializeGui();
}

void GuiTest::SetUp()
{
    TakeAssertions();
}

void GuiTest::TearDown()
{
    Pump(20);
    for (const auto& line : TakeAssertions())
        ADD_FAILURE() << line;
}

void Pump(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(milliseconds, 0));
    do
    {
        olma::DispatchPendingGuiEvents();
        juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        Pump(10);
    }
    return true;
}

bool PumpPosted(int timeoutMilliseconds)
{
    auto handled = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return PumpUntil([&] { return handled->load(); }, timeoutMilliseconds);
}

std::string RunWhilePumping(const std::vector<std::string>& argv, int* status)
{
    // Requests still queued for the X server go out first (Xlib sends them when the loop runs).
    Pump(20);
    return kel_test::RunProgramWhileTurning(argv, [] { Pump(5); }, status);
}

void MoveMouseTo(juce::Point<int> screenPosition)
{
    int status = -1;
    RunWhilePumping({"xdotool", "mousemove", std::to_string(screenPosition.x), std::to_string(screenPosition.y)},
                    &status);
    EXPECT_EQ(status, 0);
}

std::vector<std::string> TakeAssertions()
{
    return assertionLogger().Take();
}

juce::Image Snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

std::string SaveScreenshot(const juce::Image& image, const std::string& name)
{
    std::filesystem::create_directories(KEL_GUI_SCREENSHOT_DIR);
    const std::string path = std::string(KEL_GUI_SCREENSHOT_DIR) + "/" + name + ".png";
    juce::File file(path);
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(stream.openedOk() && png.writeImageToStream(image, stream)) << path;
    return path;
}

std::string WindowIdOf(juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    return std::to_string(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
}

std::string Tool(const std::vector<std::string>& argv)
{
    const auto reading = ReadWindows(argv);
    EXPECT_EQ(reading.status, 0) << argv[0];
    return reading.output;
}

kel_test::WindowReading ReadWindows(const std::vector<std::string>& argv)
{
    // Requests still queued for the X server go out first (Xlib sends them when the loop runs).
    Pump(20);
    return kel_test::ReadWindowsWhileTurning(argv, [] { Pump(5); });
}

juce::Rectangle<int> ContentBoundsOf(juce::Component& window)
{
    return boundsOf(WindowIdOf(window));
}

juce::Rectangle<int> FrameBoundsOf(juce::Component& window)
{
    // Some window managers put the window in a window of their own inside the frame: the frame
    // is the root's child that holds it, read in one walk of the tree.
    const auto id = WindowIdOf(window);
    if (id.empty())
        return {};
    const auto line = kel_test::RootChildHolding(Tool({"xwininfo", "-root", "-tree"}), std::stoul(id));
    int width = 0, height = 0, left = 0, top = 0, x = 0, y = 0;
    if (line.id == std::stoul(id) ||
        std::sscanf(line.geometry.c_str(), "%dx%d%d%d %d%d", &width, &height, &left, &top, &x, &y) != 6)
        return {};
    return {x, y, width, height};
}

juce::Rectangle<int> OuterBoundsOf(juce::Component& window)
{
    const auto text = Tool({"xprop", "-id", WindowIdOf(window), "_NET_FRAME_EXTENTS"});
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto at = text.find(" = ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, " = %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        ADD_FAILURE() << text;
    return juce::BorderSize<int>(top, left, bottom, right).addedTo(ContentBoundsOf(window));
}

juce::Rectangle<int> WorkArea()
{
    const auto desktopText = Tool({"xprop", "-root", "_NET_CURRENT_DESKTOP"});
    const auto desktopAt = desktopText.find(" = ");
    const int desktop = desktopAt == std::string::npos ? 0 : std::stoi(desktopText.substr(desktopAt + 3));
    const auto text = Tool({"xprop", "-root", "_NET_WORKAREA"});
    std::vector<int> values;
    for (auto at = text.find(" = "); at != std::string::npos; at = text.find(", ", at))
    {
        at += 2;
        values.push_back(std::stoi(text.substr(at)));
    }
    const auto first = static_cast<size_t>(4 * desktop);
    if (values.size() < first + 4)
    {
        ADD_FAILURE() << text;
        return {};
    }
    return {values[first], values[first + 1], values[first + 2], values[first + 3]};
}

bool IsViewable(juce::Component& window)
{
    const auto id = WindowIdOf(window);
    if (id.empty())
        return false;
    const auto info = ReadWindows({"xwininfo", "-id", id});
    return info.status == 0 && info.output.find("Map State: IsViewable") != std::string::npos;
}

std::string ClipboardText()
{
    // A selection request can go unanswered on a starved machine (xclip then times out with
    // status 124): the question is asked once more before it counts as a failure.
    const std::vector<std::string> argv = {"xclip", "-o", "-selection", "clipboard"};
    int status = -1;
    std::string text = RunWhilePumping(argv, &status);
    if (status == 124)
        text = RunWhilePumping(argv, &status);
    EXPECT_EQ(status, 0) << argv[0];
    return text;
}
} // namespace gui_test
