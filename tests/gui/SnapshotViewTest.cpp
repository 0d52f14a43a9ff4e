/*
 * Drives the snapshot list as a user would, through button clicks, typed titles and the file
 * dialog, and checks the rows against what the object's snapshot manager holds. The fixture shares
 * one object, the window around its view and a plain pointer to that view. Clicks are posted to
 * the message loop, so a test triggers a click, pumps, and then reads the rows, the manager, the
 * clipboard or the disk. Changes also run the other way, from the manager to the rows.
 */
#include "GuiTestSupport.h"
#include "InspectedObject.h"

#include "common/OlmaDocumentWindow.h"
#include "common/OlmaFileChooser.h"
#include "common/OlmaGuiFunctions.h"
#include "widgets/OlmaOscSnapshotComponent.h"

#include "TestSupport.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using gui_test::GuiTest;
using gui_test::InspectedObject;

namespace
{
const juce::Colour paleBlue(237, 243, 254);

/** The snapshot view of an object in a document window, as the snapshot window holds it. */
class SnapshotViewTest : public GuiTest
{
protected:
    // The state set here is what a store later captures: -6 and "left" come back as "/gain -6" and
    // "/name "left"" in the recall, copy and export tests.
    void SetUp() override
    {
        GuiTest::SetUp();
        object.SetState(-6.0f, "left");
        window = std::make_unique<olma::DocumentWindow>(new widgets::OscSnapshotComponent(object));
        view = dynamic_cast<widgets::OscSnapshotComponent*>(window->getContentComponent());
    }

    // The export test's handler refers to local variables of that test, which are gone by now, so
    // it is removed. The window goes before the object, as its rows listen to the object's
    // manager.
    void TearDown() override
    {
        olma::FileChooser::SetHandler({});
        window.reset();
        GuiTest::TearDown();
    }

    widgets::OscSnapshotRows& rows() { return view->GetRows(); }
    widgets::OscSnapshotOneRow& row(unsigned long i) { return rows().GetRow(i); }
    kel::OscSnapshotManager& manager() { return object.GetSnapshotManager(); }

    /** "/n title" of each row. */
    std::vector<std::string> shown()
    {
        std::vector<std::string> texts;
        for (unsigned long i = 0; i < rows().GetNumRows(); ++i)
            texts.push_back(row(i).GetNumberLabel().getText().toStdString() + " " +
                            row(i).GetTitleEditor().getText().toStdString());
        return texts;
    }

    // Storing must be possible in both cases, while the other four buttons must match the expected
    // value. With false, a row passes when store is enabled and recall, delete, export and copy
    // are all disabled.
    static bool enabledButContentButtons(widgets::OscSnapshotOneRow& r, bool expected)
    {
        return r.GetStoreButton().isEnabled() && r.GetRecallButton().isEnabled() == expected &&
               r.GetDeleteButton().isEnabled() == expected && r.GetExportButton().isEnabled() == expected &&
               r.GetCopyButton().isEnabled() == expected;
    }

    InspectedObject object;
    std::unique_ptr<olma::DocumentWindow> window;
    // Not owned, and no longer valid once the window is reset.
    widgets::OscSnapshotComponent* view = nullptr;
};
} // namespace

TEST_F(SnapshotViewTest, OpensWithOneEmptySlot)
{
    EXPECT_EQ(manager().GetNumSnapshots(), 1u);
    EXPECT_EQ(shown(), (std::vector<std::string>{"/1 untitled 1"}));
    EXPECT_TRUE(enabledButContentButtons(row(0), false));
    EXPECT_EQ(row(0).GetBackgroundColour(), paleBlue);

    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 450, 350));
    EXPECT_EQ(view->GetAddButton().getBounds(), juce::Rectangle<int>(4, 5, 25, 19));
    EXPECT_EQ(view->GetViewport().getBounds(), juce::Rectangle<int>(0, 30, 450, 320));
    EXPECT_EQ(view->GetViewport().getViewedComponent(), &rows());
    EXPECT_EQ(view->GetAddButton().getButtonText(), "+");
    EXPECT_EQ(view->GetAddButton().getTooltip(), "add new snapshot");
    // The list is made 400 high; its height follows the rows from the first change on.
    EXPECT_EQ(rows().getBounds(), juce::Rectangle<int>(0, 0, 450, 400));
    EXPECT_EQ(row(0).getBounds(), juce::Rectangle<int>(0, 0, 450, 22));

    // The text and tooltip are null for the label and the title editor. They are no buttons, so
    // the cast in the loop skips the comparison for them.
    struct Child
    {
        juce::Component& component;
        int x, width;
        const char* text;
        const char* tooltip;
    };
    auto& r = row(0);
    // A child starts 2 pixels after the one before it ends, as 28 + 130 + 2 = 160 for store.
    // Export is the exception and stands 10 pixels from the delete button (254 + 25 + 10 = 289).
    for (const Child& child : {Child{r.GetNumberLabel(), 1, 25, nullptr, nullptr},
                               Child{r.GetTitleEditor(), 28, 130, nullptr, nullptr},
                               Child{r.GetStoreButton(), 160, 45, "store", "store snapshot in the current slot"},
                               Child{r.GetRecallButton(), 207, 45, "recall", "recall snapshot from the current slot"},
                               Child{r.GetDeleteButton(), 254, 25, "x", "delete the slot"},
                               Child{r.GetExportButton(), 289, 45, "export", "export snapshort (to file)"},
                               Child{r.GetCopyButton(), 336, 45, "copy", "copy to clipboard"}})
    {
        EXPECT_EQ(child.component.getBounds(), juce::Rectangle<int>(child.x, 1, child.width, 20)) << child.x;
        EXPECT_TRUE(child.component.isVisible());
        if (auto* button = dynamic_cast<juce::Button*>(&child.component))
        {
            EXPECT_EQ(button->getButtonText(), child.text);
            EXPECT_EQ(button->getTooltip(), child.tooltip);
        }
    }
    EXPECT_FALSE(r.GetTitleEditor().isMultiLine());
    EXPECT_EQ(r.GetTitleEditor().findColour(juce::TextEditor::outlineColourId), juce::Colours::white.withAlpha(0.5f));
}

TEST_F(SnapshotViewTest, StoreRecallDeleteAndAdd)
{
    // triggerClick just posts the click, so the row is unchanged until the loop has been pumped.
    row(0).GetStoreButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_TRUE(enabledButContentButtons(row(0), true));
    EXPECT_EQ(manager().GetSnapshotContent(0).ToStringArray().Size(), 2u);

    // Recall hands the stored state to the object as messages.
    object.SetState(3.0f, "right");
    // Drops what has been received so far, so the next check sees the recall alone. The object now
    // holds 3 and "right", which tells the stored values from the current ones.
    object.TakeReceived();
    row(0).GetRecallButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(object.TakeReceived(), (std::vector<std::string>{"/gain -6", "/name \"left\""}));

    // "+" adds the lowest free number.
    view->GetAddButton().triggerClick();
    view->GetAddButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(shown(), (std::vector<std::string>{"/1 untitled 1", "/2 untitled 2", "/3 untitled 3"}));
    EXPECT_EQ(rows().getHeight(), 66);
    EXPECT_EQ(row(1).GetBackgroundColour(), juce::Colours::white);
    EXPECT_EQ(row(2).GetBackgroundColour(), paleBlue);
    EXPECT_EQ(row(2).getBounds(), juce::Rectangle<int>(0, 44, 450, 22));
    row(1).GetStoreButton().triggerClick();
    row(2).GetStoreButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());

    // "x" on the first row: snapshot 1 goes, the colours stay by position.
    row(0).GetDeleteButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    // The numbers stay with their snapshots: number 2 now stands at position 0.
    EXPECT_EQ(shown(), (std::vector<std::string>{"/2 untitled 2", "/3 untitled 3"}));
    EXPECT_EQ(manager().GetNumSnapshots(), 2u);
    EXPECT_EQ(row(0).GetBackgroundColour(), paleBlue);
    EXPECT_EQ(row(1).GetBackgroundColour(), juce::Colours::white);
    EXPECT_EQ(rows().getHeight(), 44);

    view->GetAddButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    // Number 1 is free again and is used before 4, but its row goes to the end of the list. It
    // starts empty, without what the deleted snapshot had stored.
    EXPECT_EQ(shown().back(), "/1 untitled 1");
    EXPECT_TRUE(enabledButContentButtons(row(2), false));
}

TEST_F(SnapshotViewTest, TitlesAreCommittedAsTheyChange)
{
    auto& editor = row(0).GetTitleEditor();
    editor.SetText("warm room", true);
    EXPECT_TRUE(gui_test::PumpUntil([&] { return manager().GetSnapshotTitle(0) == "warm room"; }));

    // Text set without a change message is committed when the focus goes: a click on the list.
    window->SetVisibleAndToFront();
    // JUCE gives the keyboard focus only to a component that is showing, so the window must be up
    // before the editor asks for it.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(*window); }));
    editor.grabKeyboardFocus();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return editor.hasKeyboardFocus(false); }));
    editor.SetText("cold room", false);
    // Read without pumping in between: the new text is in the editor but has not reached the
    // manager.
    EXPECT_EQ(manager().GetSnapshotTitle(0), "warm room");
    rows().mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &rows(), &rows(), juce::Time::getCurrentTime(), {},
                                      juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return manager().GetSnapshotTitle(0) == "cold room"; }));

    // A title typed as a user does. The keys go where the X server's focus is: the window gets
    // it first, and on a loaded machine the window manager may still take it back, so the
    // typing is tried again (over the selected text) when no key arrived.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt)
    {
        editor.grabKeyboardFocus();
        ASSERT_TRUE(gui_test::PumpUntil([&] { return editor.hasKeyboardFocus(false); }));
        // Typing replaces the selection, so a second attempt after a partial "ha" gives "hall" and
        // not "hahall".
        editor.selectAll();
        gui_test::Tool({"xdotool", "windowfocus", "--sync", gui_test::WindowIdOf(*window)});
        gui_test::Tool({"xdotool", "type", "--window", gui_test::WindowIdOf(*window), "hall"});
        typed = gui_test::PumpUntil([&] { return manager().GetSnapshotTitle(0) == "hall"; }, 5000);
    }
    EXPECT_TRUE(typed) << manager().GetSnapshotTitle(0);
}

TEST_F(SnapshotViewTest, CopyJoinsOrSplitsTheMessages)
{
    row(0).GetStoreButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    row(0).GetCopyButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(gui_test::ClipboardText(), "/gain -6, /name \"left\"");
    for (const auto held : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier})
    {
        // Both modifiers give the same text, so the clipboard is overwritten first. Otherwise a
        // copy that did nothing in the second round would pass on what the first one left.
        olma::CopyTextToClipboard("something else");
        // Must stay set until after the pump, since the click is handled there and not in
        // triggerClick.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(held);
        row(0).GetCopyButton().triggerClick();
        ASSERT_TRUE(gui_test::PumpPosted());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EXPECT_EQ(gui_test::ClipboardText(), "/gain -6\n/name \"left\"") << held;
    }
}

TEST_F(SnapshotViewTest, ExportWritesTheContentAsText)
{
    const juce::File folder = juce::File::createTempFile("snapshots");
    ASSERT_TRUE(folder.createDirectory());
    std::vector<std::string> asked;
    std::string answer;
    // Takes the place of the dialog: it records what it was asked and returns the current answer.
    // The answer is captured by reference, so changing it before a click steers the next export.
    olma::FileChooser::SetHandler([&](const kel::String& title, const kel::File& initial, const kel::String& filters,
                                      bool warn) {
        asked = {title.GetStdString(), initial.GetFullPathName().GetStdString(), filters.GetStdString(),
                 warn ? "warn" : "no warning"};
        return kel::File(kel::String(answer));
    });

    // An empty snapshot writes nothing.
    answer = folder.getChildFile("empty").getFullPathName().toStdString();
    // An empty slot has its export button disabled, and a disabled button ignores triggerClick.
    // Enabling it by hand reaches the export code with no content.
    row(0).GetExportButton().setEnabled(true);
    row(0).GetExportButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(asked, (std::vector<std::string>{"Select a shortcut file...",
                                               juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                                   .getFullPathName()
                                                   .toStdString(),
                                               "*.txt", "warn"}));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);

    row(0).GetStoreButton().triggerClick();
    answer = folder.getChildFile("room").getFullPathName().toStdString();
    row(0).GetExportButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    const juce::File written = folder.getChildFile("room.txt");
    ASSERT_TRUE(written.existsAsFile());
    juce::StringArray lines;
    lines.addLines(written.loadFileAsString());
    // The messages are looked up from the end, as the number of lines before them is left open.
    // With at least two lines, size - 2 is a valid index.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("# ")) << lines[0];
    EXPECT_EQ(lines[lines.size() - 2], "/gain -6");
    EXPECT_EQ(lines[lines.size() - 1], "/name \"left\"");

    // Cancelled: nothing.
    answer.clear();
    written.deleteFile();
    row(0).GetExportButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);

    // A file that cannot be written is reported on the object's console.
    object.TakeConsole();
    // On Linux /proc/version is a file, so no path below it can be created, whatever the user's
    // rights.
    answer = "/proc/version/room.txt";
    row(0).GetExportButton().triggerClick();
    ASSERT_TRUE(gui_test::PumpPosted());
    const auto console = object.TakeConsole();
    ASSERT_EQ(console.size(), 1u);
    // rfind with position 0 can match only at the very start, so this checks the prefix. The
    // wording of the reason after it is left open, apart from the path.
    EXPECT_EQ(console[0].rfind("error: when processing the \"export\" button of snapshot 1. Reason: ", 0), 0u)
        << console[0];
    EXPECT_NE(console[0].find("/proc/version/room.txt"), std::string::npos) << console[0];
    folder.deleteRecursively();
}

TEST_F(SnapshotViewTest, RowsFollowChangesFromAnotherThread)
{
    // The worker is joined before anything is pumped, so both changes are complete in the manager
    // while the rows still show the old state.
    std::thread worker([&] {
        manager().AddNewSnapshot(false);
        manager().SetSnapshotTitle(1, "from a worker");
    });
    worker.join();
    EXPECT_EQ(rows().GetNumRows(), 1u) << "no component is touched off the message thread";
    EXPECT_TRUE(gui_test::PumpUntil([&] { return rows().GetNumRows() == 2; }));
    EXPECT_EQ(shown(), (std::vector<std::string>{"/1 untitled 1", "/2 from a worker"}));

    // The rows leave the manager when they go: later changes reach no listener.
    window.reset();
    // The view is destroyed by now, so just the manager, which belongs to the object, is used. A
    // row still registered there would be called after its destruction.
    manager().AddNewSnapshot(false);
    EXPECT_EQ(manager().GetNumSnapshots(), 3u);
}
