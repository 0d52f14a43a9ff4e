#include "BareFrame.h"
#include "GuiTestSupport.h"
#include "LateWindowManager.h"

#include "common/OlmaDocumentWindow.h"
#include "common/OlmaPlaceKeeper.h"

#include <memory>
#include <utility>

using gui_test::GuiTest;
using gui_test::LateWindowManager;

// Where windows shown anew come up under a window manager that frames them (the frame's top-left
// where the content was asked, so the content lands the frame's left and top further in) and may
// move them again.

namespace
{
class Content : public juce::Component
{
public:
    Content() { setSize(320, 240); }
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::teal);
    }
    int paints = 0;
};

/** Waits until the shown window's place is kept (or given up). */
bool placed(olma::DocumentWindow& window)
{
    return gui_test::PumpUntil([&] { return gui_test::IsViewable(window) && !window.IsKeepingPlace(); });
}

/** Closes the window and opens it again, then waits until its place is kept (or given up). */
bool reopen(olma::DocumentWindow& window)
{
    window.Close();
    window.SetVisibleAndToFront();
    return placed(window);
}
} // namespace

TEST_F(GuiTest, AWindowShownAnewAsksOneFrameMoveToKeepItsPlace)
{
    olma::DocumentWindow window(new Content());
    window.setTopLeftPosition(230, 170);
    window.SetVisibleAndToFront();
    ASSERT_TRUE(placed(window));
    const juce::Point<int> place(230, 170);
    for (int round = 0; round < 3; ++round)
    {
        const int before = LateWindowManager::MovesAsked();
        ASSERT_TRUE(reopen(window)) << "round " << round;
        EXPECT_EQ(gui_test::ContentBoundsOf(window).getPosition(), place) << "round " << round;
        EXPECT_EQ(window.getScreenPosition(), place) << "round " << round;
        EXPECT_EQ(LateWindowManager::MovesAsked() - before, 1) << "round " << round;
    }
}

TEST_F(GuiTest, AWindowShownAnewIsPaintedBeforeItsPlaceIsHeld)
{
    // JUCE sends a native window's bounds again at its first paint. Painted only when the message
    // loop gets to it (late on a loaded machine), it would move the window back from where the
    // keeper or the window manager has since put it.
    auto* content = new Content();
    olma::DocumentWindow window(content);
    window.setTopLeftPosition(240, 175);
    for (int round = 0; round < 2; ++round)
    {
        const int before = content->paints;
        window.SetVisibleAndToFront();
        EXPECT_GT(content->paints, before) << "round " << round;
        ASSERT_TRUE(placed(window));
        EXPECT_EQ(gui_test::ContentBoundsOf(window).getPosition(), juce::Point<int>(240, 175)) << "round " << round;
        window.Close();
    }
}

TEST_F(GuiTest, AWindowMovedAgainByALateWindowManagerGoesBackToItsPlace)
{
    olma::DocumentWindow window(new Content());
    window.setTopLeftPosition(260, 190);
    window.SetVisibleAndToFront();
    ASSERT_TRUE(placed(window));
    const juce::Point<int> place(260, 190);

    // Once the window got to its place, the window manager moves it once more, after the
    // keeper has seen it there.
    LateWindowManager::MoveAgainAfterNext({90, 70});
    const int before = LateWindowManager::MovesAsked();
    ASSERT_TRUE(reopen(window));
    EXPECT_TRUE(LateWindowManager::HasMovedAgain());
    EXPECT_EQ(gui_test::ContentBoundsOf(window).getPosition(), place);
    EXPECT_EQ(window.getScreenPosition(), place);
    EXPECT_EQ(LateWindowManager::MovesAsked() - before, 2) << "the keeper's request, and one more";
}

TEST_F(GuiTest, AWindowManagerThatKeepsMovingTheWindowAwayIsGivenUpOn)
{
    olma::DocumentWindow window(new Content());
    window.setTopLeftPosition(250, 180);
    window.SetVisibleAndToFront();
    ASSERT_TRUE(placed(window));

    // Each time the window got to its place the window manager moves it away again: the keeper
    // asks a few times, then leaves the window where the window manager wants it.
    LateWindowManager::MoveAgainAfterEach({90, 70});
    const int before = LateWindowManager::MovesAsked();
    const bool settled = reopen(window);
    LateWindowManager::StopMovingAgain();
    EXPECT_TRUE(settled) << "still holding";
    const int asked = LateWindowManager::MovesAsked() - before;
    EXPECT_GE(asked, 2) << "asked again once moved away";
    EXPECT_LE(asked, 4);
}

TEST_F(GuiTest, AWindowMadeSmallBehindTheKeepersBackGetsItsSizeBack)
{
    auto* content = new Content();
    olma::DocumentWindow window(content);
    window.setTopLeftPosition(270, 200);
    window.SetVisibleAndToFront();
    ASSERT_TRUE(placed(window));
    const juce::Rectangle<int> bounds(270, 200, 320, 240);

    // Once the window got to its place, the window manager makes it 1x1 (as icewm taking windows
    // over after a restart does): the keeper has it back at its size, and it opens so again.
    LateWindowManager::ResizeAfterNext({1, 1});
    ASSERT_TRUE(reopen(window));
    EXPECT_TRUE(LateWindowManager::HasResized());
    EXPECT_EQ(gui_test::ContentBoundsOf(window), bounds);
    EXPECT_EQ(window.getScreenBounds(), bounds);
    EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 320, 240));
    ASSERT_TRUE(reopen(window));
    EXPECT_EQ(gui_test::ContentBoundsOf(window), bounds);
    EXPECT_EQ(window.getScreenBounds(), bounds);

    // A size that the program asks for while the place is held is kept from then on.
    window.Close();
    window.SetVisibleAndToFront();
    window.setSize(300, 220);
    ASSERT_TRUE(placed(window));
    EXPECT_EQ(gui_test::ContentBoundsOf(window), bounds.withSize(300, 220));
    EXPECT_EQ(window.getScreenBounds(), bounds.withSize(300, 220));
}

TEST_F(GuiTest, AWindowThatIsNeverFramedIsLeftWhereJuceShowsIt)
{
    // A window inside a frame of its own that reports no frame extents, as under a reparenting
    // window manager that never sets them: the keeper waits a bounded time, then stops asking.
    juce::Component window;
    window.setBounds(300, 220, 160, 120);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary); // override-redirect: the window manager leaves it alone
    window.setVisible(true);
    const gui_test::BareFrame frame(window, {299, 200, 162, 141}, {1, 20});
    // Shown in the frame, once JUCE has heard of it (and moved its window in the new parent):
    // read the same twice, the loop turning between.
    juce::Rectangle<int> shown, previous;
    ASSERT_TRUE(gui_test::PumpUntil([&] {
        previous = std::exchange(shown, gui_test::ContentBoundsOf(window));
        return gui_test::IsViewable(window) && !shown.isEmpty() && shown == previous;
    }));
    olma::PlaceKeeper keeper(window);
    const int before = LateWindowManager::MovesAsked();
    const auto start = juce::Time::getMillisecondCounter();
    keeper.Hold(shown.getPosition() + juce::Point<int>(40, 30));
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !keeper.IsHolding(); }, 12000)) << "still asking the X server";
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 500u) << "gave up before a frame could come";
    EXPECT_EQ(LateWindowManager::MovesAsked(), before);
    EXPECT_EQ(gui_test::ContentBoundsOf(window), shown);
}
