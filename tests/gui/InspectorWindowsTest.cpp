#include "GuiTestSupport.h"
#include "InspectedObject.h"
#include "LiveHeap.h"
#include "XQueueProbe.h"

#include "common/OlmaMaxMspOscHelpAndStatus.h"
#include "common/OlmaNativeWindow.h"
#include "osc/KelOscMessage.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using gui_test::GuiTest;
using gui_test::InspectedObject;

namespace
{
kel::OscMessage messageOf(const std::string& text)
{
    return kel::OscMessage::CreateFromText(kel::String(text));
}

/** The three windows of one inspected object. */
class InspectorWindowsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        object.SetState(-6.0f, "left");
        object.SetDocumentation({{"/gain", "f", "the gain in dB"}});
        trio = std::make_unique<olma::MaxMspOscHelpAndStatus>(object);
    }

    void TearDown() override
    {
        trio.reset();
        GuiTest::TearDown();
    }

    bool process(const std::string& text) { return trio->ProcessMessage(messageOf(text), kel::MessageFlag(0)); }

    InspectedObject object;
    std::unique_ptr<olma::MaxMspOscHelpAndStatus> trio;
};
} // namespace

TEST_F(InspectorWindowsTest, WindowsAreMadeHiddenWithTheirContents)
{
    struct Row
    {
        olma::DocumentWindow& window;
        const char* name;
        int width, height;
    };
    for (const Row& row : {Row{trio->GetHelpWindow(), "help window", 600, 600},
                           Row{trio->GetStatusWindow(), "status window", 600, 600},
                           Row{trio->GetSnapshotWindow(), "snapshot window", 450, 350}})
    {
        EXPECT_TRUE(row.window.isOnDesktop()) << row.name;
        EXPECT_FALSE(row.window.isVisible()) << row.name;
        EXPECT_EQ(row.window.GetTitle(), row.name);
        EXPECT_EQ(row.window.getName(), row.name);
        EXPECT_FALSE(row.window.GetHidesOnDeactivate());
        auto* content = row.window.getContentComponent();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->getWidth(), row.width) << row.name;
        EXPECT_EQ(content->getHeight(), row.height) << row.name;
        // Centred on the screen.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_LE(std::abs(row.window.getBounds().getCentreX() - screen.getCentreX()), 1) << row.name;
    }
    EXPECT_EQ(trio->GetHelpWindow().GetContent().GetList().GetItems().Size(), 1u);
    EXPECT_EQ(trio->GetStatusWindow().GetContent().GetList().GetItems().Size(), 2u);

    // Building the trio added one empty snapshot; it stays when the trio goes, and a second
    // trio adds another.
    EXPECT_EQ(object.GetSnapshotManager().GetNumSnapshots(), 1u);
    EXPECT_TRUE(object.GetSnapshotManager().GetSnapshotContent(0).IsEmpty());
    trio.reset();
    EXPECT_EQ(object.GetSnapshotManager().GetNumSnapshots(), 1u);
    trio = std::make_unique<olma::MaxMspOscHelpAndStatus>(object);
    EXPECT_EQ(object.GetSnapshotManager().GetNumSnapshots(), 2u);
    EXPECT_EQ(trio->GetSnapshotWindow().GetContent().GetRows().GetNumRows(), 2u);
}

TEST_F(InspectorWindowsTest, FailingContentBuildsNoWindow)
{
    trio.reset();
    object.SetFailing(true);
    const int windows = juce::Desktop::getInstance().getNumComponents();
    EXPECT_THROW(olma::MaxMspOscHelpAndStatus broken(object), kel::Exception);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windows);
    object.SetFailing(false);
}

TEST_F(InspectorWindowsTest, MessagesOpenCloseAndConfigureTheWindows)
{
    auto& help = trio->GetHelpWindow();
    auto& status = trio->GetStatusWindow();
    auto& snapshot = trio->GetSnapshotWindow();

    EXPECT_TRUE(process("/help"));
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(gui_test::PumpUntil([&] { return help.hasKeyboardFocus(true); }));
    EXPECT_TRUE(process("/help/close"));
    EXPECT_FALSE(help.isVisible());
    EXPECT_FALSE(help.isOnDesktop());
    EXPECT_TRUE(process("/help/open"));
    EXPECT_TRUE(help.isVisible() && help.isOnDesktop());

    EXPECT_TRUE(process("/status/openorclose"));
    EXPECT_TRUE(status.isVisible());
    EXPECT_TRUE(process("/status/openorclose"));
    EXPECT_FALSE(status.isVisible());
    EXPECT_FALSE(status.isOnDesktop());

    // One star matches open, close and openorclose in turn: opened, closed, opened again.
    EXPECT_TRUE(process("/snapshot/*"));
    EXPECT_TRUE(snapshot.isVisible());

    auto fontHeight = [&] { return help.GetContent().GetList().GetFont().getHeight(); };
    EXPECT_TRUE(process("/help/font/size 0"));
    EXPECT_FLOAT_EQ(fontHeight(), 1.0f);
    EXPECT_TRUE(process("/help/font/size 500"));
    EXPECT_FLOAT_EQ(fontHeight(), 120.0f);
    EXPECT_TRUE(process("/help/font/size 14.5"));
    EXPECT_FLOAT_EQ(fontHeight(), 14.5f);
    EXPECT_TRUE(process("/status/font/size 20"));
    EXPECT_FLOAT_EQ(status.GetContent().GetList().GetFont().getHeight(), 20.0f);
    EXPECT_TRUE(process("/snapshot/font/size 12"));

    struct Floating
    {
        const char* message;
        bool onTop;
    };
    for (const Floating& row : {Floating{"/status/floating 1", true}, Floating{"/status/floating 0.5", false},
                                Floating{"/status/floating true", true}, Floating{"/status/floating false", false},
                                Floating{"/status/floating 3", true}, Floating{"/status/floating 0", false},
                                Floating{"/status/floating 1.0", true}})
    {
        EXPECT_TRUE(process(row.message)) << row.message;
        EXPECT_EQ(status.isAlwaysOnTop(), row.onTop) << row.message;
    }

    // On a closed window the flag is kept and applied when the window opens.
    EXPECT_TRUE(process("/snapshot/close"));
    EXPECT_TRUE(process("/snapshot/hidesondeactivate 1"));
    EXPECT_TRUE(snapshot.GetHidesOnDeactivate());
    EXPECT_TRUE(process("/snapshot/open"));
    EXPECT_EQ(olma::NativeWindow::GetHidesOnDeactivate(*snapshot.getPeer()), 1);
    // On an open window it applies at once.
    EXPECT_TRUE(process("/snapshot/hidesondeactivate 0"));
    EXPECT_EQ(olma::NativeWindow::GetHidesOnDeactivate(*snapshot.getPeer()), 0);

    // Nothing matches: false, and nothing changes.
    for (const char* message :
         {"/help 1", "/help/open 1", "/status/floating", "/status/floating \"yes\"", "/status/font/size",
          "/status/font/size 1 2", "/help/copytoclipboard", "/snapshot/copytoclipboard", "/status/copytoclipboard 3",
          "/status/unknown", "/snapshot/add", "/helper", "/statusbar/open", "/gain 1", "/window/open"})
        EXPECT_FALSE(process(message)) << message;
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(object.TakeReceived().empty()) << "the inspected object sees none of these";
}

TEST_F(InspectorWindowsTest, FloatingReachesTheWindowManager)
{
    auto& status = trio->GetStatusWindow();
    EXPECT_TRUE(process("/status/open"));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(status); }));
    // JUCE makes a new native window to change this on X11: the id is asked each time.
    auto state = [&] { return gui_test::Tool({"xprop", "-id", gui_test::WindowIdOf(status), "_NET_WM_STATE"}); };
    EXPECT_EQ(state().find("_NET_WM_STATE_ABOVE"), std::string::npos) << state();
    EXPECT_TRUE(process("/status/floating 1"));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return state().find("_NET_WM_STATE_ABOVE") != std::string::npos; }))
        << state();
    EXPECT_TRUE(process("/status/floating 0"));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return state().find("_NET_WM_STATE_ABOVE") == std::string::npos; }))
        << state();

    const auto name = gui_test::Tool({"xprop", "-id", gui_test::WindowIdOf(status), "_NET_WM_NAME", "WM_NAME"});
    EXPECT_NE(name.find("\"status window\""), std::string::npos) << name;
}

namespace
{
/** Where a window is shown: its content and its frame as the X server has them, and JUCE's
    idea of its content's place. */
struct Place
{
    juce::Rectangle<int> content, frame;
    juce::Point<int> juceContent;

    static Place Of(juce::Component& window)
    {
        return {gui_test::ContentBoundsOf(window), gui_test::FrameBoundsOf(window), window.getScreenPosition()};
    }

    bool operator==(const Place& other) const
    {
        return content == other.content && frame == other.frame && juceContent == other.juceContent;
    }

    std::string ToString() const
    {
        return "content " + content.toString().toStdString() + ", frame " + frame.toString().toStdString() +
               ", JUCE's content at " + juceContent.toString().toStdString();
    }
};
} // namespace

TEST_F(InspectorWindowsTest, ReopenedWindowsComeBackWhereTheyWere)
{
    // Closing and reopening a window, and changing whether it floats, each make a new native
    // window, which the window manager frames anew.
    struct Row
    {
        const char* prefix;
        olma::DocumentWindow& window;
        juce::Point<int> place;
        int steps;
    };
    // Places with the whole window inside the work area of each window manager (icewm moves a
    // window that would reach past it).
    for (const Row& row : {Row{"/status", trio->GetStatusWindow(), {491, 332}, 40},
                           Row{"/help", trio->GetHelpWindow(), {37, 61}, 8},
                           Row{"/snapshot", trio->GetSnapshotWindow(), {800, 150}, 8}})
    {
        const std::string prefix = row.prefix;
        auto& window = row.window;
        // Each step waits until the window is shown where it was, or is no longer being placed
        // (the keeper's wait is bounded) and reads the same twice (the content and the frame are
        // asked one after the other: a window read while it moves gives a place it never had).
        auto shownAt = [&](const Place* wanted, Place& place) {
            std::optional<Place> before;
            return gui_test::PumpUntil(
                [&] {
                    if (!gui_test::IsViewable(window))
                        return false;
                    const bool keeping = window.IsKeepingPlace();
                    place = Place::Of(window);
                    if (wanted != nullptr && place == *wanted)
                        return true;
                    const bool steady = before && *before == place;
                    before = keeping ? std::nullopt : std::optional<Place>(place);
                    return steady;
                },
                60000);
        };
        EXPECT_TRUE(process(prefix + "/open"));
        // Moved at once, while the window manager frames the window.
        window.setTopLeftPosition(row.place);
        Place expected;
        ASSERT_TRUE(shownAt(nullptr, expected)) << prefix;
        ASSERT_EQ(expected.content.getPosition(), row.place) << prefix << ": " << expected.ToString();
        ASSERT_FALSE(expected.frame.isEmpty()) << prefix << " is framed";
        ASSERT_EQ(expected.juceContent, row.place) << prefix;

        // Reopened both ways, and floating changed both ways, in turn.
        const std::vector<std::vector<std::string>> cycle = {{prefix + "/close", prefix + "/open"},
                                                             {prefix + "/floating 1"},
                                                             {prefix + "/openorclose", prefix + "/openorclose"},
                                                             {prefix + "/floating 0"}};
        for (int step = 0; step < row.steps; ++step)
        {
            const auto& messages = cycle[static_cast<size_t>(step) % cycle.size()];
            for (const auto& message : messages)
                EXPECT_TRUE(process(message)) << message;
            Place place;
            const bool shown = shownAt(&expected, place);
            if (!shown || !(place == expected))
            {
                ADD_FAILURE() << prefix << " step " << step << " (" << messages.back() << "): " << place.ToString()
                              << ", was " << expected.ToString() << (shown ? "" : " (not settled)");
                break;
            }
        }
        // It stays there once placed.
        EXPECT_TRUE(gui_test::PumpUntil([&] { return !window.IsKeepingPlace(); }, 60000)) << prefix;
        EXPECT_EQ(Place::Of(window).ToString(), expected.ToString()) << prefix;
        EXPECT_TRUE(process(prefix + "/close"));
    }
}

namespace
{
/** Whether a frame stands along one axis of the work area as a window centred there should:
    at the centred frame's start where its whole length fits, else moved in as little as needed;
    a frame longer than the work area starts at the work area's start, at its length or (where
    the window manager will not show it so: icewm) made as long as the work area. */
bool keptInside(int start, int length, int centredStart, int centredLength, int areaStart, int areaLength)
{
    if (centredLength <= areaLength)
        return length == centredLength &&
               start == std::clamp(centredStart, areaStart, areaStart + areaLength - centredLength);
    return start == areaStart && (length == centredLength || length == areaLength);
}
} // namespace

TEST_F(InspectorWindowsTest, WindowsComeUpWithTheirWholeFrameInTheWorkArea)
{
    // Each window comes up centred on the screen where its frame is whole in the window
    // manager's work area there; else the frame is moved into the work area, or, when larger
    // than it, has its top-left corner at the work area's: the title bar can always be reached.
    // Also run on screens of 800x600, 640x480 and 500x400 under openbox, fluxbox and icewm.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const auto area = gui_test::WorkArea();
    struct Row
    {
        const char* prefix;
        olma::DocumentWindow& window;
    };
    for (const Row& row : {Row{"/help", trio->GetHelpWindow()}, Row{"/status", trio->GetStatusWindow()},
                           Row{"/snapshot", trio->GetSnapshotWindow()}})
    {
        const std::string prefix = row.prefix;
        auto& window = row.window;
        const juce::Point<int> size(window.getWidth(), window.getHeight());
        const juce::Point<int> centred(screen.getCentreX() - size.x / 2, screen.getCentreY() - size.y / 2);
        EXPECT_EQ(window.getScreenPosition(), centred) << prefix;
        juce::Rectangle<int> first;
        for (int opening = 0; opening < 2; ++opening)
        {
            EXPECT_TRUE(process(prefix + "/open"));
            ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window) && !window.IsKeepingPlace(); }))
                << prefix;
            const auto content = gui_test::ContentBoundsOf(window);
            const auto outer = gui_test::OuterBoundsOf(window);
            const juce::BorderSize<int> frame(content.getY() - outer.getY(), content.getX() - outer.getX(),
                                              outer.getBottom() - content.getBottom(),
                                              outer.getRight() - content.getRight());
            const auto centredOuter = frame.addedTo(juce::Rectangle<int>(centred.x, centred.y, size.x, size.y));
            const std::string where = prefix + " opening " + std::to_string(opening) + ": content " +
                                      content.toString().toStdString() + ", frame " + outer.toString().toStdString() +
                                      " in work area " + area.toString().toStdString();
            if (opening == 0)
                std::printf("screen %dx%d, work area %s: %s window's content at %s, frame (left, top, right, bottom) "
                            "%d, %d, %d, %d\n",
                            screen.getWidth(), screen.getHeight(), area.toString().toRawUTF8(), prefix.c_str() + 1,
                            content.toString().toRawUTF8(), frame.getLeft(), frame.getTop(), frame.getRight(),
                            frame.getBottom());
            EXPECT_TRUE(keptInside(outer.getX(), outer.getWidth(), centredOuter.getX(), centredOuter.getWidth(),
                                   area.getX(), area.getWidth()))
                << where;
            EXPECT_TRUE(keptInside(outer.getY(), outer.getHeight(), centredOuter.getY(), centredOuter.getHeight(),
                                   area.getY(), area.getHeight()))
                << where;
            EXPECT_EQ(window.getScreenBounds().toString(), content.toString()) << where << ": JUCE agrees";
            EXPECT_EQ(window.getContentComponent()->getWidth(), content.getWidth()) << where;
            EXPECT_EQ(window.getContentComponent()->getHeight(), content.getHeight()) << where;
            // Opened again where it was.
            if (opening == 0)
                first = content;
            else
                EXPECT_EQ(content.toString(), first.toString()) << where;
            EXPECT_TRUE(process(prefix + "/close"));
        }
    }
}

TEST_F(InspectorWindowsTest, StatusCopiesTheStateToTheClipboard)
{
    object.SetStateLines({"/gain -6", "/name \"left\"", "/mute 0"});
    EXPECT_TRUE(process("/status/copytoclipboard"));
    EXPECT_EQ(gui_test::ClipboardText(), "/gain -6\n/name \"left\"\n/mute 0");
    EXPECT_TRUE(process("/status/copytoclipboard \", \""));
    EXPECT_EQ(gui_test::ClipboardText(), "/gain -6, /name \"left\", /mute 0");

    // What reading the state raises passes on.
    object.SetFailing(true);
    EXPECT_THROW(process("/status/copytoclipboard"), kel::Exception);
    object.SetFailing(false);
}

TEST_F(InspectorWindowsTest, MessagesFromAnotherThreadActOnTheMessageThread)
{
    auto& status = trio->GetStatusWindow();
    object.SetStateLines({"/a 1", "/b 2"});
    std::vector<bool> answers;
    std::thread sender([&] {
        for (const char* message :
             {"/status/open", "/status/floating 1", "/status/open 1", "/snapshot/add", "/status/copytoclipboard \" \""})
            answers.push_back(process(message));
    });
    sender.join();
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false, true}));
    EXPECT_FALSE(status.isVisible()) << "nothing is done off the message thread";
    ASSERT_TRUE(gui_test::PumpUntil([&] { return status.isVisible() && status.isAlwaysOnTop(); }));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return gui_test::ClipboardText() == "/a 1 /b 2"; }));

    // A failure there goes to the object's console (the window closed: its view does not refresh).
    EXPECT_TRUE(process("/status/close"));
    object.SetFailing(true);
    std::thread failing([&] { EXPECT_TRUE(process("/status/copytoclipboard")); });
    failing.join();
    std::vector<std::string> console;
    EXPECT_TRUE(gui_test::PumpUntil([&] {
        console = object.TakeConsole();
        return !console.empty();
    }));
    // Everything posted has run: one error.
    ASSERT_TRUE(gui_test::PumpPosted());
    object.SetFailing(false);
    const auto more = object.TakeConsole();
    console.insert(console.end(), more.begin(), more.end());
    ASSERT_EQ(console.size(), 1u);
    EXPECT_NE(console[0].find("error: "), std::string::npos) << console[0];
    EXPECT_NE(console[0].find("the state cannot be read now"), std::string::npos) << console[0];

    // Work still posted when the trio goes is dropped.
    std::thread late([&] { EXPECT_TRUE(process("/help/open")); });
    late.join();
    trio.reset();
    EXPECT_TRUE(gui_test::PumpPosted());
}

TEST_F(InspectorWindowsTest, DoubleClickOpensTheStatusWindowAndScreenshots)
{
    trio->GetStatusWindow().SetTitle("status window [ vorn5.vavozuzov.ovize~ ]");
    trio->OpenStatusWinwdow();
    auto& status = trio->GetStatusWindow();
    EXPECT_TRUE(status.isVisible());
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(status); }));
    const auto name = gui_test::Tool({"xprop", "-id", gui_test::WindowIdOf(status), "_NET_WM_NAME", "WM_NAME"});
    EXPECT_NE(name.find("\"status window [ vorn5.vavozuzov.ovize~ ]\""), std::string::npos) << name;

    // The three windows as the X server shows them, for looking at: each alone (nothing over it
    // whatever the window manager stacks), placed and painted.
    EXPECT_TRUE(process("/status/close"));
    for (const char* shown : {"help", "status", "snapshot"})
    {
        EXPECT_TRUE(process(std::string("/") + shown + "/open"));
        auto& window = std::string(shown) == "help"     ? static_cast<olma::DocumentWindow&>(trio->GetHelpWindow())
                       : std::string(shown) == "status" ? static_cast<olma::DocumentWindow&>(status)
                                                       : static_cast<olma::DocumentWindow&>(trio->GetSnapshotWindow());
        ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window) && !window.IsKeepingPlace(); }));
        ASSERT_TRUE(gui_test::PumpPosted());
        window.getPeer()->performAnyPendingRepaintsNow();
        const auto shot = std::string(KEL_GUI_SCREENSHOT_DIR) + "/inspector-" + shown + ".png";
        gui_test::Tool({"import", "-window", gui_test::WindowIdOf(window), shot});
        EXPECT_TRUE(juce::File(shot).existsAsFile());
        EXPECT_TRUE(process(std::string("/") + shown + "/close"));
    }
}

TEST_F(InspectorWindowsTest, ShiftFMaximisesIntoTheWorkAreaAndReopeningKeepsIt)
{
    // The window manager reserves margins (a panel or dock would): maximised, the status and
    // snapshot windows with their frames fill what is left, their title bar buttons on the
    // screen, and come back there when closed and opened again.
    const auto area = gui_test::WorkArea();
    ASSERT_NE(area, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea);
    struct Row
    {
        const char* prefix;
        olma::DocumentWindow& window;
    };
    for (const Row& row : {Row{"/status", trio->GetStatusWindow()}, Row{"/snapshot", trio->GetSnapshotWindow()}})
    {
        const std::string prefix = row.prefix;
        auto& window = row.window;
        EXPECT_TRUE(process(prefix + "/open"));
        ASSERT_TRUE(gui_test::PumpUntil(
            [&] { return window.hasKeyboardFocus(true) && gui_test::IsViewable(window) && !window.IsKeepingPlace(); }))
            << prefix;
        gui_test::RunWhilePumping({"xdotool", "key", "--clearmodifiers", "shift+f"});
        EXPECT_TRUE(gui_test::PumpUntil([&] { return gui_test::OuterBoundsOf(window) == area; }, 10000))
            << prefix << ": " << gui_test::OuterBoundsOf(window).toString() << " in " << area.toString();
        EXPECT_TRUE(process(prefix + "/close"));
        EXPECT_TRUE(process(prefix + "/open"));
        EXPECT_TRUE(gui_test::PumpUntil([&] {
            return gui_test::IsViewable(window) && !window.IsKeepingPlace() && gui_test::OuterBoundsOf(window) == area;
        }))
            << prefix << " reopened: " << gui_test::OuterBoundsOf(window).toString() << " in " << area.toString();
        EXPECT_TRUE(process(prefix + "/close"));
    }
}

namespace
{
/** Where the X server shows each window's content (the absolute position that ends its line in
    one xwininfo -root -tree), or (-1, -1) for a window that is not listed inside a frame. */
std::vector<juce::Point<int>> framedContentPlacesOf(const std::vector<olma::DocumentWindow*>& windows)
{
    const auto tree = gui_test::Tool({"xwininfo", "-root", "-tree"});
    std::vector<juce::Point<int>> places;
    for (auto* window : windows)
    {
        juce::Point<int> place(-1, -1);
        const auto id = gui_test::WindowIdOf(*window);
        char hex[32];
        std::snprintf(hex, sizeof(hex), "0x%llx ", id.empty() ? 0ULL : std::stoull(id));
        const auto at = id.empty() ? std::string::npos : tree.find(hex);
        if (at != std::string::npos)
        {
            // "...  600x600+1+20  +341+232": relative to the frame, then on the screen.
            std::istringstream words(tree.substr(at, tree.find('\n', at) - at));
            std::vector<std::string> tail(2);
            for (std::string word; words >> word;)
                tail = {tail[1], word};
            int width = 0, height = 0, x = 0, y = 0, left = 0, top = 0;
            if (std::sscanf(tail[0].c_str(), "%dx%d%d%d", &width, &height, &left, &top) == 4 &&
                std::sscanf(tail[1].c_str(), "%d%d", &x, &y) == 2 && (left != x || top != y))
                place = {x, y};
        }
        places.push_back(place);
    }
    return places;
}

/** JUCE makes a component's accessibility handler the first time the component moves or
    resizes in a window on the screen, and keeps it for the component's life: rows of a list that
    a later layout moves (as a loaded machine may have it) would add theirs mid-run. Made for
    every component of the window now, they are held from the start. */
void makeAccessibilityHandlers(juce::Component& component)
{
    component.getAccessibilityHandler();
    for (auto* child : component.getChildren())
        makeAccessibilityHandlers(*child);
}
} // namespace

TEST_F(InspectorWindowsTest, WindowsOpenedBackToBackComeUpWhereTheyAreAsked)
{
    // The three windows opened back to back, round after round (each opening a new native
    // window): each comes up where it is asked (centred on the screen), whatever opens beside
    // it, and JUCE agrees.
    const std::vector<olma::DocumentWindow*> windows = {&trio->GetHelpWindow(), &trio->GetStatusWindow(),
                                                        &trio->GetSnapshotWindow()};
    std::vector<juce::Point<int>> asked;
    for (auto* window : windows)
        asked.push_back(window->getScreenPosition());
    const int rounds = 50;
    // The live heap less Xlib's event records (below) at rounds 10, 30 and 50.
    std::vector<size_t> heap;
    const auto held = [] { return kel_test::LiveHeapBytes() - gui_test::XlibEventRecordBytes(); };
    for (int round = 0; round < rounds; ++round)
    {
        if (round == 10 || round == 30)
            heap.push_back(held());
        for (const char* message : {"/help/open", "/status/open", "/snapshot/open"})
            EXPECT_TRUE(process(message));
        // Until each is where it was asked, or no longer being placed (the last round: until
        // none is, so that a late move would show).
        std::vector<juce::Point<int>> shown;
        bool placed = false;
        gui_test::PumpUntil(
            [&] {
                bool keeping = false;
                for (auto* window : windows)
                    keeping = keeping || window->IsKeepingPlace();
                if (keeping && round + 1 == rounds)
                    return false;
                shown = framedContentPlacesOf(windows);
                placed = true;
                for (size_t i = 0; i < windows.size(); ++i)
                    placed = placed && shown[i] == asked[i] && windows[i]->getScreenPosition() == asked[i];
                return placed || !keeping;
            },
            60000);
        if (!placed)
        {
            std::string text;
            for (size_t i = 0; i < windows.size(); ++i)
                text += windows[i]->getName().toStdString() + " at " +
                        (i < shown.size() ? shown[i].toString().toStdString() : "?") + " (JUCE " +
                        windows[i]->getScreenPosition().toString().toStdString() + "), asked " +
                        asked[i].toString().toStdString() + "; ";
            FAIL() << "round " << round << ": " << text;
        }
        if (round == 0)
            for (auto* window : windows)
                makeAccessibilityHandlers(*window);
        for (const char* message : {"/help/close", "/status/close", "/snapshot/close"})
            EXPECT_TRUE(process(message));
    }
    heap.push_back(held());
    std::printf("%d rounds: help, status and snapshot windows at %s, %s and %s each time\n", rounds,
                asked[0].toString().toRawUTF8(), asked[1].toString().toRawUTF8(), asked[2].toString().toRawUTF8());
    // Native windows come and go without leaving memory behind (JUCE's colormap records, the
    // recorded window properties); the windows' components, and their accessibility handlers,
    // stay from round to round. Xlib keeps the records of its event queue for reuse until the
    // display closes, as many as ever waited at once: up to a round's events (three windows
    // opened while the window manager answers, some 140 records), at whatever round the machine's
    // load has them arrive together; they are counted apart.
    std::printf("live heap less Xlib's %zu bytes of event records after 10, 30 and %d rounds: %zu, %zu and %zu "
                "bytes\n",
                gui_test::XlibEventRecordBytes(), rounds, heap[0], heap[1], heap[2]);
    EXPECT_LE(static_cast<long long>(heap[2]) - static_cast<long long>(heap[0]), 2048LL)
        << "grown from round 10 to " << rounds;
    // A turn hands JUCE every event waiting: they never pile up over rounds (some 600 records).
    EXPECT_LE(gui_test::XlibEventRecordBytes(), 128u * 1024u);
}
