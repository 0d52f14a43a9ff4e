/*
 * Exercises the document window, the component base class, the shortcut matching and small font,
 * SVG and string helpers on a live desktop. Window tests follow one path: show the window, run the
 * message loop until the X server reports it viewable, act on it, then compare JUCE's view with
 * what X tools read back. The window manager acts on its own time, so its results are polled with
 * PumpUntil and not read once. JUCE assertions raised on the way are collected by the fixture and
 * fail the test at teardown unless a test takes them first.
 */
#include "GuiTestSupport.h"

#include "common/OlmaComponent.h"
#include "common/OlmaDocumentWindow.h"
#include "common/OlmaGuiFunctions.h"
#include "common/OlmaNativeWindow.h"
#include "common/OlmaShortCuts.h"
#include "utils/KelSvgResources.h"

#include "TestSupport.h"

#include <functional>
#include <memory>
#include <vector>

using gui_test::GuiTest;
using olma::ShortCuts;

namespace
{
// A plain orange area of known size: the window is expected to adopt the 300 by 200, and the
// colour can be recognised in a screenshot.
class Content : public juce::Component
{
public:
    Content() { setSize(300, 200); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::orange); }
};

/** Runs the message loop until the X server shows the window's content where JUCE has it: after
    going to full screen or back, once the window manager has done it. */
bool shownWhereJuceHasIt(juce::Component& window)
{
    // Both rectangles are read again on each turn, since handling messages can change JUCE's
    // bounds too. The window has to be on the desktop, as xwininfo is asked about its native id. A
    // timeout gives false and leaves the failure to the caller.
    return gui_test::PumpUntil([&] { return gui_test::ContentBoundsOf(window) == window.getScreenBounds(); });
}
} // namespace

TEST_F(GuiTest, GetFontPicksOneStyle)
{
    struct Row
    {
        const char* style;
        bool bold, italic, underlined;
    };
    // Case is ignored and one style wins, bold before italic before underlined, wherever the words
    // stand: "ITALIC bold" is bold and not italic. An empty or unknown style gives a plain font.
    for (const Row& row : {Row{"", false, false, false}, Row{"plain", false, false, false},
                           Row{"Bold Underlined", true, false, false}, Row{"ITALIC bold", true, false, false},
                           Row{"Italic", false, true, false}, Row{"underlined italic", false, true, false},
                           Row{"uNDERlined", false, false, true}})
    {
        const auto font = olma::GetFont("Arial", row.style, 11.0f);
        EXPECT_EQ(font.isBold(), row.bold) << row.style;
        EXPECT_EQ(font.isItalic(), row.italic) << row.style;
        EXPECT_EQ(font.isUnderlined(), row.underlined) << row.style;
        EXPECT_EQ(font.getTypefaceName(), "Arial");
        EXPECT_FLOAT_EQ(font.getHeight(), 11.0f);
    }
}

TEST_F(GuiTest, DrawablesFromSvgAndStringArrays)
{
    // Text that does not parse, empty text and well-formed XML with a root other than svg all give
    // null, so callers have to check the result.
    EXPECT_EQ(olma::CreateDrawableFromSVG("not < xml"), nullptr);
    EXPECT_EQ(olma::CreateDrawableFromSVG(""), nullptr);
    EXPECT_EQ(olma::CreateDrawableFromSVG("<html/>"), nullptr);
    const auto glass =
        olma::CreateDrawableFromSVG(kel::SvgResources::GetSvgFor(kel::SvgResources::Type::MagnifyingGlass));
    ASSERT_NE(glass, nullptr);
    EXPECT_GT(glass->getDrawableBounds().getWidth(), 400.0f);

    juce::StringArray items;
    // The bytes c3 a9 are one character in UTF-8 and need fromUTF8, because a juce::String built
    // from a plain char pointer expects ASCII. The empty item in the middle has to survive,
    // keeping the count at three.
    items.add(juce::String::fromUTF8("caf\xc3\xa9"));
    items.add("");
    items.add("b");
    EXPECT_EQ(kel_test::TextsOf(olma::JuceStringArray2TarnoStringArray(items)),
              (std::vector<std::string>{"caf\xc3\xa9", "", "b"}));
}

TEST_F(GuiTest, ShortCutsMatchTheirCombinations)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    // The type is a plain int so that the table can also hold 17 and -1, which must match nothing.
    struct Row
    {
        int type;
        int keyCode;
        int modifiers;
        bool expected;
    };
    // Modifiers have to fit as well as the key: type 2 wants ctrl alone and refuses ctrl with
    // shift, while type 4 takes '+' with or without shift, as keyboards differ in how they reach
    // it. Letters match in either case, and commandModifier is the same as ctrl on Linux.
    const std::vector<Row> rows = {
        {2, '+', ctrl, true},
        {2, ',', ctrl, true},
        {2, juce::KeyPress::numberPadAdd, ctrl, true},
        {2, '+', ctrl | shift, false},
        {2, '+', 0, false},
        {3, '-', ctrl, true},
        {3, juce::KeyPress::numberPadSubtract, ctrl, true},
        {4, '+', shift, true},
        {4, '+', 0, true},
        {4, juce::KeyPress::numberPadAdd, 0, true},
        {4, juce::KeyPress::numberPadAdd, ctrl, false},
        {5, '-', ctrl, false},
        {5, '-', 0, true},
        {6, '=', 0, true},
        {6, juce::KeyPress::numberPadEquals, 0, true},
        {7, 'a', 0, true},
        {7, 'a', alt, false},
        {11, 'a', ctrl, true},
        {11, 'A', ctrl, true},
        {11, 'a', 0, false},
        {15, 'C', juce::ModifierKeys::commandModifier, true},
        {15, 'c', ctrl | shift, false},
        {0, 'w', ctrl, true},
        {1, 'f', ctrl, true},
        {16, 'v', ctrl, true},
        {12, 'c', 0, true},
        {13, 'm', 0, true},
        {14, 'g', 0, true},
        {8, 's', 0, true},
        {9, 'l', 0, true},
        {10, 'v', 0, true},
        {17, 'a', 0, false},
        {-1, 'a', 0, false},
    };
    // The text character is 0 throughout, so a match rests on key code and modifiers. The message
    // names the row, as all rows share one line of code.
    for (const auto& row : rows)
        EXPECT_EQ(ShortCuts::CorrespondsTo(juce::KeyPress(row.keyCode, juce::ModifierKeys(row.modifiers), 0),
                                           static_cast<ShortCuts::Type>(row.type)),
                  row.expected)
            << "type " << row.type << " key " << row.keyCode << " modifiers " << row.modifiers;
}

TEST_F(GuiTest, DocumentWindowOpensWithItsTitleAndSize)
{
    // Compared again at the end, to show that a destroyed window takes itself off the desktop
    // list.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    auto window = std::make_unique<olma::DocumentWindow>(new Content());

    // Hidden but already on the desktop, sized to its content and centred.
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_FALSE(window->isVisible());
    // The component name and the title are separate at first: the name is already "title" while
    // GetTitle is still empty.
    EXPECT_EQ(window->getName(), "title");
    EXPECT_TRUE(window->GetTitle().IsEmpty());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_TRUE(window->isResizable());
    EXPECT_EQ(window->isOpaque(), juce::Desktop::canUseSemiTransparentWindows());
    EXPECT_EQ(window->getContentComponent()->getWidth(), 300);
    EXPECT_EQ(window->getWidth(), 300);
    EXPECT_EQ(window->getHeight(), 200);
    const int flags = window->getDesktopWindowStyleFlags();
    // The mask picks out three bits and requires all of them; other style flags may be set or not.
    EXPECT_EQ(flags & 0xe0, 0xe0);
    EXPECT_TRUE(window->getWantsKeyboardFocus());

    window->SetTitle("status window [ vorn5.vavozuzov.ovize~ ]");
    window->SetVisibleAndToFront();
    // An assertion and not an expectation, because the X tools below need a mapped window to
    // report on.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(*window); }));

    const auto id = gui_test::WindowIdOf(*window);
    const auto name = gui_test::Tool({"xprop", "-id", id, "_NET_WM_NAME", "WM_NAME"});
    // The quotes belong to the search text, so the whole title has to match and not just a part of
    // it.
    EXPECT_NE(name.find("\"status window [ vorn5.vavozuzov.ovize~ ]\""), std::string::npos) << name;
    const auto info = gui_test::Tool({"xwininfo", "-id", id});
    EXPECT_NE(info.find("Width: 300"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 200"), std::string::npos) << info;
    // The window manager frames it and reports its decorations.
    std::string frame;
    // The window manager sets this property some time after mapping the window. The variable lives
    // outside the lambda so that a failure can show the last answer.
    EXPECT_TRUE(gui_test::PumpUntil([&] {
        frame = gui_test::Tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
        return frame.find("_NET_FRAME_EXTENTS(CARDINAL) = ") != std::string::npos;
    })) << frame;

    // What the X server shows once the window is painted: the content's colour.
    const std::string shot = std::string(KEL_GUI_SCREENSHOT_DIR) + "/document-window.png";
    std::string centre;
    // Being viewable does not mean being painted yet, so the shot is taken again, over the same
    // file, until the centre pixel of the 300 by 200 content is orange. The search leaves out the
    // colour space name that convert prints before the bracket.
    EXPECT_TRUE(gui_test::PumpUntil([&] {
        gui_test::Tool({"import", "-window", id, shot});
        centre = gui_test::Tool({"convert", shot, "-format", "%[pixel:p{150,100}]", "info:"});
        return centre.find("(255,165,0)") != std::string::npos;
    })) << centre;

    window.reset();
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}

TEST_F(GuiTest, ClosingHidesAndReopeningAddsBack)
{
    olma::DocumentWindow window(nullptr);
    window.setSize(200, 150);
    window.SetVisibleAndToFront();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window); }));
    // Kept before closing, because WindowIdOf gives an empty string once the window has no peer.
    const auto firstId = gui_test::WindowIdOf(window);

    window.closeButtonPressed();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isOnDesktop());
    int status = 0;
    // Not called through Tool, which expects status 0: here the lookup has to fail.
    gui_test::RunWhilePumping({"xwininfo", "-id", firstId}, &status);
    EXPECT_NE(status, 0) << "the native window is gone";

    // The flag is kept by the window and applied to the native window when it opens.
    window.SetHidesOnDeactivate(true);
    window.SetVisibleAndToFront();
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window); }));
    EXPECT_EQ(olma::NativeWindow::GetHidesOnDeactivate(*window.getPeer()), 1);
    // On an open window the new value is checked after another SetVisibleAndToFront, the call that
    // hands the flag to the native window.
    window.SetHidesOnDeactivate(false);
    window.SetVisibleAndToFront();
    EXPECT_EQ(olma::NativeWindow::GetHidesOnDeactivate(*window.getPeer()), 0);
}

TEST_F(GuiTest, LeavingTheDesktopLeavesFullScreen)
{
    // JUCE keeps a plain pointer to its kiosk component: every way a window leaves the desktop
    // clears it first, so that the next full screen does not reach a freed or peerless window.
    struct Path
    {
        const char* name;
        std::function<void(std::unique_ptr<olma::DocumentWindow>&)> leave;
    };
    const std::vector<Path> paths = {
        {"destroyed", [](auto& window) { window.reset(); }},
        {"close button", [](auto& window) { window->closeButtonPressed(); }},
        {"close command", [](auto& window) { window->perform(juce::ApplicationCommandTarget::InvocationInfo(0x9001)); }},
        {"floating", [](auto& window) { window->SetFloating(true); }},
    };
    auto& desktop = juce::Desktop::getInstance();
    for (const auto& path : paths)
    {
        auto first = std::make_unique<olma::DocumentWindow>(new Content());
        first->SetVisibleAndToFront();
        ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(*first); }));
        EXPECT_TRUE(first->perform(juce::ApplicationCommandTarget::InvocationInfo(0x9000)));
        // Without kiosk mode the rest of the round would prove nothing, so the test stops here.
        ASSERT_EQ(desktop.getKioskModeComponent(), first.get());
        // Waits for the window manager to finish, so that the window leaves from a settled full
        // screen and not halfway into it.
        EXPECT_TRUE(shownWhereJuceHasIt(*first)) << path.name;

        // The pointer may be null from here on, so the window is not touched again.
        path.leave(first);
        EXPECT_EQ(desktop.getKioskModeComponent(), nullptr) << path.name;

        // In the paths that keep the first window alive, both exist at the same time; the second
        // must still enter and leave full screen.
        olma::DocumentWindow second(new Content());
        second.SetVisibleAndToFront();
        ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(second); }));
        EXPECT_TRUE(second.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9000)));
        EXPECT_EQ(desktop.getKioskModeComponent(), &second) << path.name;
        EXPECT_TRUE(shownWhereJuceHasIt(second)) << path.name;
        EXPECT_TRUE(second.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9000)));
        EXPECT_EQ(desktop.getKioskModeComponent(), nullptr) << path.name;
        // Taken in each round so that an assertion is reported with its path's name; left to the
        // teardown, it would not show which path raised it.
        for (const auto& line : gui_test::TakeAssertions())
            ADD_FAILURE() << path.name << ": " << line;
    }
}

TEST_F(GuiTest, WindowCommands)
{
    olma::DocumentWindow window(new Content());

    juce::Array<juce::CommandID> commands;
    window.getAllCommands(commands);
    // The order counts too, as the arrays are compared item by item.
    EXPECT_EQ(commands, juce::Array<juce::CommandID>(0x9000, 0x9001, 0x9002));

    struct Row
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        // The default keys in the order they are registered; the first one is also looked up in
        // the shared key mappings.
        std::vector<juce::KeyPress> keys;
    };
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
    const auto cmd = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    const std::vector<Row> rows = {
        {0x9000, "full screen", "set full screen", {juce::KeyPress('f', ctrl, 0), juce::KeyPress('f', cmd, 0)}},
        {0x9001, "close window", "close window", {juce::KeyPress('w', ctrl, 0), juce::KeyPress('w', cmd, 0)}},
        {0x9002, "maximize window", "maximize window",
         {juce::KeyPress('f', juce::ModifierKeys(juce::ModifierKeys::shiftModifier), 0)}},
    };
    for (const auto& row : rows)
    {
        juce::ApplicationCommandInfo info(row.id);
        window.getCommandInfo(row.id, info);
        EXPECT_EQ(info.shortName, row.name);
        EXPECT_EQ(info.description, row.description);
        EXPECT_EQ(info.categoryName, "window");
        // No flag set means that the command is neither disabled nor ticked.
        EXPECT_EQ(info.flags, 0);
        // Stops at a wrong count, so the loop below does not index past the registered keys.
        ASSERT_EQ(info.defaultKeypresses.size(), static_cast<int>(row.keys.size()));
        for (size_t i = 0; i < row.keys.size(); ++i)
            EXPECT_EQ(info.defaultKeypresses[static_cast<int>(i)], row.keys[i]);
        // Registered with the shared manager, which maps the keys to the command.
        EXPECT_EQ(olma::GetApplicationCommandManager()->getKeyMappings()->findCommandForKeyPress(row.keys[0]), row.id);
    }
    // For an id that is not its own, the window leaves the info unfilled and perform returns
    // false.
    juce::ApplicationCommandInfo other(0x1234);
    window.getCommandInfo(0x1234, other);
    EXPECT_TRUE(other.shortName.isEmpty());
    EXPECT_FALSE(window.perform(juce::ApplicationCommandTarget::InvocationInfo(0x1234)));

    window.SetVisibleAndToFront();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window); }));

    // Full screen twice: into kiosk mode and out again.
    auto& desktop = juce::Desktop::getInstance();
    // The same command goes in and out, so its effect depends on the current state. Waiting after
    // each step keeps the second switch from overtaking the first.
    EXPECT_TRUE(window.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9000)));
    EXPECT_EQ(desktop.getKioskModeComponent(), &window);
    EXPECT_TRUE(shownWhereJuceHasIt(window));
    EXPECT_TRUE(window.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9000)));
    EXPECT_EQ(desktop.getKioskModeComponent(), nullptr);
    EXPECT_TRUE(shownWhereJuceHasIt(window));

    // Maximise: the window with its native frame fills the window manager's work area (the
    // screen less the margins it reserves), so the title bar and its buttons stay on the
    // screen; closed and opened again it comes back there (read back from the X server).
    const auto area = gui_test::WorkArea();
    // If the work area were the whole screen, a window that ignored the margins would pass as
    // well.
    ASSERT_NE(area, desktop.getDisplays().getPrimaryDisplay()->totalArea) << "the window manager keeps margins";
    // The peer knows its frame size only after the window manager has reported it, and a window
    // can be fitted with its frame only once that size is known.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return static_cast<bool>(window.getPeer()->getFrameSizeIfPresent()); }));
    EXPECT_TRUE(window.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9002)));
    // The outer bounds are the content bounds plus the reported frame extents, so equality means
    // that frame and content together fill the area exactly.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::OuterBoundsOf(window) == area; }, 10000))
        << gui_test::OuterBoundsOf(window).toString() << " in " << area.toString();
    EXPECT_TRUE(window.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9001)));
    window.SetVisibleAndToFront();
    EXPECT_TRUE(gui_test::PumpUntil([&] {
        // The order matters: OuterBoundsOf records a failure when the extents cannot be read, so
        // it is asked last, after the window is viewable and IsKeepingPlace has turned false.
        return gui_test::IsViewable(window) && !window.IsKeepingPlace() && gui_test::OuterBoundsOf(window) == area;
    }))
        << gui_test::OuterBoundsOf(window).toString() << " in " << area.toString();

    // Close by its key, through the key mappings the window listens to.
    window.setSize(300, 200);
    window.SetVisibleAndToFront();
    // xdotool sends the key to whichever window has the focus, so the focus has to be here before
    // ctrl+w goes out.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return window.hasKeyboardFocus(true) && gui_test::IsViewable(window); }));
    gui_test::RunWhilePumping({"xdotool", "key", "--clearmodifiers", "ctrl+w"});
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !window.isVisible(); }));
    EXPECT_FALSE(window.isOnDesktop());
    // Closing a window that is already closed still counts as handled.
    EXPECT_TRUE(window.perform(juce::ApplicationCommandTarget::InvocationInfo(0x9001)));
}

namespace
{
// Turns on the inherited statistics flag over a solid dark blue, whose red channel is 0, so that a
// white overlay shows up clearly in red.
class StatisticsComponent : public olma::Component
{
public:
    StatisticsComponent() { showStatistics = true; }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkblue); }
};
} // namespace

TEST_F(GuiTest, ComponentRenderingEnginesAndStatistics)
{
    olma::Component alone;
    // Engines belong to the native peer, so a component that is not on the desktop has none to
    // offer and no current one.
    EXPECT_TRUE(alone.GetAvailableRenderingEngines().IsEmpty());
    EXPECT_TRUE(alone.GetCurrentRenderingEngine().IsEmpty());
    // The cast gives null for any other look-and-feel class, which makes the comparison fail.
    EXPECT_EQ(&alone.getLookAndFeel(), dynamic_cast<juce::LookAndFeel_V3*>(&alone.getLookAndFeel()));

    alone.setSize(100, 80);
    alone.addToDesktop(0);
    auto* peer = alone.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto engines = kel_test::TextsOf(alone.GetAvailableRenderingEngines());
    ASSERT_FALSE(engines.empty());
    EXPECT_EQ(engines.back(), "OpenGL Renderer");
    // The list is the peer's own engines with the OpenGL entry added at the end, so the peer's
    // indices stay valid in it.
    EXPECT_EQ(engines.size(), static_cast<size_t>(peer->getAvailableRenderingEngines().size()) + 1);
    EXPECT_EQ(alone.GetCurrentRenderingEngine().GetStdString(),
              engines[static_cast<size_t>(peer->getCurrentRenderingEngine())]);
    alone.removeFromDesktop();

    // The overlay: a half-white box in the top-right quarter, drawn only at the top level.
    StatisticsComponent statistics;
    statistics.setSize(400, 200);
    const auto image = gui_test::Snapshot(statistics);
    gui_test::SaveScreenshot(image, "component-statistics");
    // In a 400 by 200 component the top-right quarter spans x from 200 and y below 100: (395, 45)
    // lies in it and (100, 150) does not. Half white over a red of 0 gives about 127, well above
    // the margin of 60.
    const auto inBox = image.getPixelAt(395, 45);
    const auto outside = image.getPixelAt(100, 150);
    EXPECT_GT(inBox.getRed(), outside.getRed() + 60) << inBox.toString();

    juce::Component parent;
    parent.addAndMakeVisible(statistics);
    const auto nested = gui_test::Snapshot(statistics);
    // As a child the component draws no overlay, so the same two pixels are both plain background.
    EXPECT_EQ(nested.getPixelAt(395, 45), nested.getPixelAt(100, 150));
}
