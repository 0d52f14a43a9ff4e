/*
 * Checks the two inspector views, the list of an object's documentation and the list of its
 * current state, through the accessors they share for list, search field, count label and buttons.
 * A view reads the object while it is built, so its first lines can be checked without turning the
 * message loop. Clicks, searches and the status view's timer need the loop, which the tests turn
 * until the effect shows. The inspected object is declared before the views and windows in each
 * test that uses one, so it outlives the timer that reads it.
 */
#include "GuiTestSupport.h"
#include "InspectedObject.h"

#include "common/OlmaComponentWithOscInterface.h"
#include "common/OlmaDocumentWindow.h"
#include "common/OlmaMaxMspWindowManager.h"
#include "widgets/OlmaOscDocumentationComponent.h"
#include "widgets/OlmaOscStatusComponent.h"

#include "TestSupport.h"

#include <algorithm>
#include <memory>

using gui_test::GuiTest;
using gui_test::InspectedObject;

namespace
{
std::vector<std::string> linesOf(widgets::OscInformationComponent& view)
{
    return kel_test::TextsOf(view.GetList().GetItems());
}

std::string countOf(widgets::OscInformationComponent& view)
{
    return view.GetCountLabel().getText().toStdString();
}

/** Types into the search field as a user does; the list follows once the edit's change
    message, which JUCE posts, has been handled. */
void search(widgets::OscInformationComponent& view, const std::string& text)
{
    // The final true asks for the change message that drives the filter. A failed assertion on the
    // next line leaves just this helper, and the calling test goes on.
    view.GetSearchField().GetEditor().SetText(kel::String(text), true);
    ASSERT_TRUE(gui_test::PumpPosted());
}

/** Runs the message loop until the status view of the object has refreshed the given number of
    times more (each refresh reads the object's state once), at most 20 s. */
bool refreshed(const InspectedObject& object, int refreshes)
{
    // Taken first, so earlier reads do not count: at 5 reads, waiting for 2 refreshes ends at 7.
    // Failing reads count too, which lets this wait work while the object fails.
    const int reads = object.GetStateReads();
    return gui_test::PumpUntil([&] { return object.GetStateReads() >= reads + refreshes; });
}

// The order is deliberately not alphabetical, so sorting has something to move, and the capital in
// "Left" lets a search show that case is ignored.
const std::vector<std::vector<std::string>> threeEntries = {
    {"/gain", "f", "the gain in dB"},
    {"/name", "s", "the name shown"},
    {"/bypass", "b", "Left channel bypass"},
};
} // namespace

TEST_F(GuiTest, InformationViewsCountTheirLines)
{
    InspectedObject object;
    struct Row
    {
        size_t entries;
        const char* label;
    };
    // Zero, one and several entries cover each form of the label: "0 element" and "1 element" stay
    // singular, the plural starts at 2.
    for (const Row& row : {Row{0, "0 element"}, Row{1, "1 element"}, Row{2, "2 elements"}, Row{3, "3 elements"}})
    {
        object.SetDocumentation({threeEntries.begin(), threeEntries.begin() + static_cast<long>(row.entries)});
        widgets::OscDocumentationComponent help(object);
        EXPECT_EQ(countOf(help), row.label);
        EXPECT_EQ(linesOf(help).size(), row.entries);

        // For two entries the state is "/value/0 0" and "/value/1 1". The lines are parsed into a
        // bundle and written out again by the view, so the same text serves as input and as
        // expected result.
        std::vector<std::string> state;
        for (size_t i = 0; i < row.entries; ++i)
            state.push_back("/value/" + std::to_string(i) + " " + std::to_string(i));
        object.SetStateLines(state);
        widgets::OscStatusComponent status(object);
        EXPECT_EQ(countOf(status), row.label);
        EXPECT_EQ(linesOf(status), state);
    }
}

TEST_F(GuiTest, HelpViewListsTheDocumentationAndSortsIt)
{
    InspectedObject object;
    object.SetDocumentation(threeEntries);
    widgets::OscDocumentationComponent help(object);
    const std::vector<std::string> lines = {"/gain [number] : the gain in dB", "/name [string] : the name shown",
                                            "/bypass [boolean] : Left channel bypass"};
    EXPECT_EQ(linesOf(help), lines);

    auto& sort = help.GetSortToggle();
    EXPECT_TRUE(sort.isVisible());
    EXPECT_EQ(sort.getButtonText(), "sort");
    EXPECT_EQ(sort.getTooltip(), "sort alphabetically");
    // triggerClick only posts the click, so the list is not read before the posted messages have
    // been handled.
    sort.triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    // Sorted by address, /bypass comes before /gain and /name, which are entries 2, 0 and 1 of the
    // original order.
    EXPECT_EQ(linesOf(help), (std::vector<std::string>{lines[2], lines[0], lines[1]}));
    // The second click switches sorting off, and the view must still know the order in which the
    // object gave its entries.
    sort.triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(linesOf(help), lines);
}

TEST_F(GuiTest, SearchWordsFilterTheLines)
{
    InspectedObject object;
    object.SetDocumentation(threeEntries);
    widgets::OscDocumentationComponent help(object);

    struct Row
    {
        const char* text;
        std::vector<std::string> patterns;
        const char* label;
    };
    // A line stays when it contains each word of the search, in whatever case and anywhere in the
    // line, description included. "the  n" keeps /gain and /name but drops /bypass, which has no
    // "the"; "B" finds the "dB" of /gain; "name GAIN" finds nothing, as no line holds both. An
    // empty search brings back the plain total.
    for (const Row& row : {Row{"   gain   ", {"/gain"}, "1 / 3 elements"},
                           Row{"LEFT bypass", {"/bypass"}, "1 / 3 elements"},
                           Row{"the  n", {"/gain", "/name"}, "2 / 3 elements"},
                           Row{"B", {"/gain", "/bypass"}, "2 / 3 elements"},
                           Row{"name GAIN", {}, "0 / 3 elements"},
                           Row{"", {"/gain", "/name", "/bypass"}, "3 elements"}})
    {
        // One view serves all rows, so each search must replace the one before it rather than
        // narrow its result.
        search(help, row.text);
        std::vector<std::string> patterns;
        // The address ends at the first space: "/gain [number] : the gain in dB" gives "/gain".
        for (const auto& line : linesOf(help))
            patterns.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(patterns, row.patterns) << row.text;
        EXPECT_EQ(countOf(help), row.label) << row.text;
    }
}

TEST_F(GuiTest, ViewLayoutsDifferByTheSortToggle)
{
    InspectedObject object;
    widgets::OscDocumentationComponent help(object);
    widgets::OscStatusComponent status(object);
    EXPECT_EQ(help.getBounds(), juce::Rectangle<int>(0, 0, 600, 600));
    EXPECT_EQ(status.getBounds(), juce::Rectangle<int>(0, 0, 600, 600));
    EXPECT_FALSE(status.GetSortToggle().isVisible());

    // From left to right the help view has the field at 8 to 308, the toggle at 320 to 370, the
    // reset button at 382 to 400 and the label up to 600. The list takes the height below 28,
    // which leaves 572.
    EXPECT_EQ(help.GetSearchField().getBounds(), juce::Rectangle<int>(8, 4, 300, 22));
    EXPECT_EQ(help.GetSortToggle().getBounds(), juce::Rectangle<int>(320, 6, 50, 18));
    EXPECT_EQ(help.GetResetButton().getBounds(), juce::Rectangle<int>(382, 6, 18, 18));
    EXPECT_EQ(help.GetCountLabel().getBounds(), juce::Rectangle<int>(400, 6, 200, 18));
    EXPECT_EQ(help.GetList().getBounds(), juce::Rectangle<int>(0, 28, 600, 572));
    // Without the toggle the reset button moves 50 pixels left, from 382 to 332, and the label
    // gains them, 250 wide instead of 200.
    EXPECT_EQ(status.GetResetButton().getBounds(), juce::Rectangle<int>(332, 6, 18, 18));
    EXPECT_EQ(status.GetCountLabel().getBounds(), juce::Rectangle<int>(350, 6, 250, 18));

    // A narrow view: the search field takes half the width.
    status.setSize(300, 200);
    // At a width of 300 the field ends at 8 + 150 = 158; the same gap of 24 as in the wide view
    // puts the reset button at 182 to 200, and the label takes the remaining 100.
    EXPECT_EQ(status.GetSearchField().getBounds(), juce::Rectangle<int>(8, 4, 150, 22));
    EXPECT_EQ(status.GetCountLabel().getBounds(), juce::Rectangle<int>(200, 6, 100, 18));
    EXPECT_EQ(status.GetList().getBounds(), juce::Rectangle<int>(0, 28, 300, 172));

    EXPECT_EQ(help.GetResetButton().getButtonText(), "x");
    EXPECT_EQ(help.GetResetButton().getTooltip(), "reset search field");
    EXPECT_TRUE(help.GetCountLabel().getJustificationType() == juce::Justification::centredRight);
    // A header that is hidden or has no height passes: either way it takes no room from the lines.
    EXPECT_FALSE(help.GetList().GetList().getHeader().isVisible() && help.GetList().GetList().getHeaderHeight() > 0);

    // Each view holds a share of the one tooltip window.
    const juce::SharedResourcePointer<widgets::TooltipWindow> tooltipWindow;
    // Two views and the pointer declared here make three holders.
    EXPECT_EQ(tooltipWindow.getReferenceCount(), 3);
}

TEST_F(GuiTest, FontSizeKeysAndLimits)
{
    InspectedObject object;
    widgets::OscStatusComponent status(object);
    auto height = [&] { return status.GetList().GetFont().getHeight(); };
    // Sizes are limited to the range 1 to 120: 0 becomes 1 and 500 becomes 120, so the text can
    // neither vanish nor grow without end.
    status.SetFontSize(0.0f);
    EXPECT_FLOAT_EQ(height(), 1.0f);
    status.SetFontSize(500.0f);
    EXPECT_FLOAT_EQ(height(), 120.0f);
    status.SetFontSize(13.0f);
    // Each key moves the size by one: 13 goes up to 14, then the two minus keys, number pad and
    // main, bring it down to 12.
    EXPECT_TRUE(status.keyPressed(juce::KeyPress('+', 0, 0)));
    EXPECT_FLOAT_EQ(height(), 14.0f);
    EXPECT_TRUE(status.keyPressed(juce::KeyPress(juce::KeyPress::numberPadSubtract, 0, 0)));
    EXPECT_TRUE(status.keyPressed(juce::KeyPress('-', 0, 0)));
    EXPECT_FLOAT_EQ(height(), 12.0f);
    // False tells JUCE that the key was not used, so that it can go on to other handlers.
    EXPECT_FALSE(status.keyPressed(juce::KeyPress('-', juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE(status.keyPressed(juce::KeyPress('q', 0, 0)));
}

TEST_F(GuiTest, CopyKeysCopyTheSelectedLines)
{
    InspectedObject object;
    object.SetStateLines({"/a 1", "/b \"two\"", "/c 3.5"});
    olma::DocumentWindow window(new widgets::OscStatusComponent(object));
    auto& status = *dynamic_cast<widgets::OscStatusComponent*>(window.getContentComponent());
    window.SetVisibleAndToFront();
    // The key sent by xdotool below has to reach a window that the X server really shows.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window); }));

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    EXPECT_FALSE(status.keyPressed(juce::KeyPress('c', ctrl, 0))) << "nothing selected";

    // Multiple selection: a ctrl-click adds a row.
    status.GetList().GetList().selectRowsBasedOnModifierKeys(0, {}, false);
    // Rows 0 and 2 leave a gap at "/b", so the copied text tells the selection apart from the
    // whole list or a range.
    status.GetList().GetList().selectRowsBasedOnModifierKeys(2, juce::ModifierKeys::ctrlModifier, false);
    ASSERT_EQ(status.GetList().GetSelected().Size(), 2u);
    EXPECT_FALSE(status.keyPressed(juce::KeyPress('c', ctrl | juce::ModifierKeys::shiftModifier, 0)));
    // No modifier key is really down (a key released in a window that went keeps JUCE's record
    // of it): the lines are joined on one line.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_TRUE(status.keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(gui_test::ClipboardText(), "/a 1, /c 3.5");

    // A real ctrl+C (JUCE's command key on X11 too): one line each.
    status.GetList().grabKeyboardFocus();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return status.GetList().hasKeyboardFocus(true); }));
    gui_test::Tool({"xdotool", "key", "--window", gui_test::WindowIdOf(window), "ctrl+c"});
    // The key arrives through the X server some turns later. Until then the clipboard still holds
    // the text joined by commas, so waiting for the new text is what shows that the key was
    // handled.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::ClipboardText() == "/a 1\n/c 3.5"; }))
        << gui_test::ClipboardText();
}

TEST_F(GuiTest, StatusViewRefreshesOnlyWhileShowing)
{
    InspectedObject object;
    object.SetState(-6.0f, "left");
    olma::DocumentWindow window(new widgets::OscStatusComponent(object));
    auto& status = *dynamic_cast<widgets::OscStatusComponent*>(window.getContentComponent());
    // The timer already runs while the window is hidden; what the hidden window suppresses is the
    // reading, as the unchanged count below shows.
    EXPECT_TRUE(status.IsRefreshing()) << "the timer runs once the window shows its content";
    EXPECT_EQ(linesOf(status), (std::vector<std::string>{"/gain -6", "/name \"left\""}));

    object.SetState(3.0f, "right");
    const int reads = object.GetStateReads();
    gui_test::Pump(700); // two refresh periods and more: nothing is read
    EXPECT_EQ(object.GetStateReads(), reads) << "a hidden window is not refreshed";
    EXPECT_EQ(linesOf(status)[0], "/gain -6");

    // What each read finds shown: on a loaded machine JUCE can run two timer callbacks before the
    // loop is seen again, so reads are judged as they happen rather than counted afterwards.
    std::vector<std::string> shownAtRead;
    // The hook runs inside the read, before the view has the new state, so it records the lines
    // left by the previous refresh: "/gain -6" at the first read, "/gain 3" at later ones. A
    // second "/gain -6" would mean a read whose result was not shown.
    object.SetOnStateRead([&] { shownAtRead.push_back(linesOf(status)[0]); });
    window.SetVisibleAndToFront();
    const bool shown = gui_test::PumpUntil([&] { return linesOf(status)[0] == "/gain 3"; });
    object.SetOnStateRead(nullptr); // before any return: the hook's captures end with this scope
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::count(shownAtRead.begin(), shownAtRead.end(), "/gain -6"), 1)
        << "the first refresh of the shown window reads it, once";
    EXPECT_EQ(linesOf(status)[1], "/name \"right\"");

    // The selection stays while the state does not change.
    status.GetList().GetList().selectRow(1);
    // A read is counted as it begins, so the second one shows that a whole refresh has gone by
    // with the row selected.
    ASSERT_TRUE(refreshed(object, 2));
    EXPECT_TRUE(status.GetList().GetList().isRowSelected(1));

    // Hiding the view itself stops the timer, unlike the hidden window above, whose timer kept
    // running.
    status.setVisible(false);
    EXPECT_FALSE(status.IsRefreshing());
    status.setVisible(true);
    EXPECT_TRUE(status.IsRefreshing());
}

TEST_F(GuiTest, ResetButtonClearsTheSearch)
{
    InspectedObject object;
    object.SetState(1.0f, "one");
    olma::DocumentWindow window(new widgets::OscStatusComponent(object));
    auto& status = *dynamic_cast<widgets::OscStatusComponent*>(window.getContentComponent());
    window.SetVisibleAndToFront();
    EXPECT_FALSE(status.GetResetButton().isEnabled());

    search(status, "name");
    EXPECT_EQ(linesOf(status), (std::vector<std::string>{"/name \"one\""}));
    // The filter follows the edit at once, but the button is enabled by a later refresh, so it
    // needs a wait of its own.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return status.GetResetButton().isEnabled(); }));

    // The button follows the field at the next refresh.
    status.GetResetButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return linesOf(status).size() == 2; }));
    EXPECT_TRUE(status.GetSearchField().IsEmpty());
    EXPECT_EQ(countOf(status), "2 elements");
    std::vector<bool> enabledAtRead;
    // Keeps the button's state at each read, since several refreshes can run between two looks of
    // the waiting loop.
    object.SetOnStateRead([&] { enabledAtRead.push_back(status.GetResetButton().isEnabled()); });
    const bool followed = gui_test::PumpUntil([&] { return !status.GetResetButton().isEnabled(); });
    object.SetOnStateRead(nullptr);
    ASSERT_TRUE(followed);
    // No read at all: the refresh that followed came before the lines were looked at.
    if (!enabledAtRead.empty())
    {
        EXPECT_FALSE(enabledAtRead[0]) << "the first refresh after the click sets the button before it reads";
    }
}

TEST_F(GuiTest, RefreshFailuresArePostedOnce)
{
    InspectedObject object;
    object.SetState(1.0f, "one");
    olma::DocumentWindow window(new widgets::OscStatusComponent(object));
    auto& status = *dynamic_cast<widgets::OscStatusComponent*>(window.getContentComponent());
    window.SetVisibleAndToFront();
    ASSERT_TRUE(refreshed(object, 1));
    // Empties the console, so that what is collected below comes from the failures alone.
    object.TakeConsole();

    // The first failing refresh posts; the ones after it, while it keeps failing, do not.
    object.SetFailing(true);
    std::vector<std::string> console;
    // Taking the console clears it, so the lines that end the wait are kept in this variable;
    // those from the next three failing refreshes are added to them before the comparison.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !(console = object.TakeConsole()).empty(); }));
    ASSERT_TRUE(refreshed(object, 3));
    const auto more = object.TakeConsole();
    console.insert(console.end(), more.begin(), more.end());
    EXPECT_EQ(console, (std::vector<std::string>{"error: when refreshing the inspector window. Reason: "
                                                 "the state cannot be read now"}));
    EXPECT_EQ(linesOf(status).size(), 2u) << "the last lines stay";

    object.SetFailing(false);
    object.SetState(2.0f, "two");
    // Seeing the new value proves that a refresh has worked in between, which is what makes the
    // next failure count as new and be posted again.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return linesOf(status)[0] == "/gain 2"; }));
    object.SetFailing(true);
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !(console = object.TakeConsole()).empty(); }))
        << "a new failure after a working refresh";
    EXPECT_EQ(console.size(), 1u);
    object.SetFailing(false);

    // Building the view lets the failure pass.
    object.SetFailing(true);
    // The exception reaches whoever builds the view, where a refresh would post it to the console
    // and carry on.
    EXPECT_THROW(widgets::OscStatusComponent broken(object), kel::Exception);
    object.SetFailing(false);
}

TEST_F(GuiTest, HelpViewShowsTheWindowManagersDocumentation)
{
    // Documents a single message and ignores the flag for common messages, so further lines in a
    // view of it must come from the window manager.
    class Content : public olma::ComponentWithOscInterface
    {
    public:
        Content() { setSize(100, 100); }
        kel::OscDocumentation GetOscDocumentation(bool) const override
        {
            kel::OscDocumentation documentation;
            documentation.Add("/content/value", 'f', "the content's value", "");
            return documentation;
        }
    };
    auto* content = new Content();
    olma::MaxMspWindowManager manager(content);
    // Declared after the manager and so destroyed before it, while the content it was built on
    // still exists.
    widgets::OscDocumentationComponent help(*content);
    const auto lines = linesOf(help);
    // Stops the test here if the list is short, as the lines below index up to 26.
    ASSERT_GT(lines.size(), 27u);
    EXPECT_EQ(lines[0], "/content/value [number] : the content's value");
    EXPECT_EQ(lines[1], "/window/title [string] : set the window title (in the window titlebar)");
    EXPECT_EQ(lines[6], "/window/background/color [color] : set the window background color");
    EXPECT_EQ(lines[10], "/window/open : open the window (and bring it to front)");
    EXPECT_EQ(lines[13], "/window/size [number][number] : set the window size (width, height) (in pixels)");
    EXPECT_EQ(lines[26], "/window/buttons/maximise [boolean] : enable/disable the maximise button (in the window "
                         "titlebar)");
    EXPECT_EQ(olma::MaxMspWindowManager::GetWindowDocumentation().GetNumEntries(), 26u);
    // Then the window's own common messages.
    EXPECT_EQ(lines.size(), 27u + kel::OscInterface().GetOscDocumentation(true).GetNumEntries());

    // The interface of a component outside such a window documents itself.
    Content alone;
    // No window manager surrounds this one, so its single entry stands alone, without window or
    // common messages.
    widgets::OscDocumentationComponent own(alone);
    EXPECT_EQ(linesOf(own), (std::vector<std::string>{"/content/value [number] : the content's value"}));
    EXPECT_EQ(alone.Bang().ToStringArray().Size(), 0u);
}
