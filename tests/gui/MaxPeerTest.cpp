/*
 * Checks that a component asking for the window-less peer gets one that answers geometry and state
 * queries without a native handle, and that pointer moves over it arrive as mouseMove calls. The
 * component picks its peer kind on construction and records what reaches it. The tests put it on
 * the desktop, move the pointer, pump the message loop and compare counts and positions, while
 * button changes go straight to the peer.
 */
#include "GuiTestSupport.h"

#include "common/OlmaComponent.h"
#include "common/OlmaMaxPeer.h"

#include "TestSupport.h"

using gui_test::GuiTest;

namespace
{
/** A component that asks for the window-less peer and counts its mouse moves. */
class WindowLess : public olma::Component
{
public:
    // Chosen in the constructor because addToDesktop creates the peer, so the kind must be set by
    // then.
    WindowLess() { peerKind = maxPeer; }
    void mouseMove(const juce::MouseEvent& event) override
    {
        ++moves;
        lastMove = event.getPosition();
    }

    int moves = 0;
    juce::Point<int> lastMove;
};

// The position is relative to the peer, not the screen: with the peer at (100, 120), screen (160,
// 140) is passed as (60, 20).
void sendButton(juce::ComponentPeer& peer, juce::Point<float> at, bool down)
{
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                          juce::ModifierKeys(down ? juce::ModifierKeys::leftButtonModifier : 0),
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::Time::currentTimeMillis());
}
} // namespace

TEST_F(GuiTest, WindowLessPeerKeepsBoundsAndAnswersForAWindow)
{
    WindowLess component;
    component.addToDesktop(0);
    auto* peer = dynamic_cast<olma::MaxPeer*>(component.getPeer());
    ASSERT_NE(peer, nullptr);
    component.setBounds(100, 120, 200, 100);

    EXPECT_EQ(peer->getBounds(), juce::Rectangle<int>(100, 120, 200, 100));
    EXPECT_EQ(peer->getNativeHandle(), nullptr);
    EXPECT_EQ(peer->localToGlobal(juce::Point<float>(1.5f, 2.0f)), juce::Point<float>(101.5f, 122.0f));
    EXPECT_EQ(peer->globalToLocal(juce::Point<float>(101.5f, 122.0f)), juce::Point<float>(1.5f, 2.0f));
    // The right and bottom edges are exclusive: a width of 200 covers x from 0 to 199.
    EXPECT_FALSE(peer->contains({-1, 0}, false));
    EXPECT_TRUE(peer->contains({0, 0}, false));
    EXPECT_TRUE(peer->contains({199, 99}, false));
    EXPECT_FALSE(peer->contains({200, 0}, false));
    EXPECT_FALSE(peer->contains({0, 100}, false));
    EXPECT_TRUE(peer->getFrameSizeIfPresent());
    EXPECT_EQ(*peer->getFrameSizeIfPresent(), juce::BorderSize<int>());
    EXPECT_FALSE(peer->setAlwaysOnTop(true));
    EXPECT_TRUE(peer->isFocused());
    EXPECT_FALSE(peer->isMinimised());
    EXPECT_FALSE(peer->isFullScreen());
    EXPECT_EQ(peer->getAvailableRenderingEngines(), juce::StringArray("Software Renderer"));
    EXPECT_EQ(kel_test::TextsOf(component.GetAvailableRenderingEngines()),
              (std::vector<std::string>{"Software Renderer", "OpenGL Renderer"}));
    EXPECT_EQ(component.GetCurrentRenderingEngine().GetStdString(), "Software Renderer");

    // Requests that need a real window change nothing.
    peer->setMinimised(true);
    peer->setFullScreen(true);
    peer->setVisible(false);
    EXPECT_FALSE(peer->isMinimised());
    EXPECT_EQ(peer->getBounds(), juce::Rectangle<int>(100, 120, 200, 100));
    component.removeFromDesktop();
}

TEST_F(GuiTest, WindowLessPeerTurnsMouseMovesIntoEvents)
{
    WindowLess component;
    // JUCE's hit test skips invisible components, so without this no mouse move would arrive.
    component.setVisible(true);
    component.addToDesktop(0);
    component.setBounds(100, 120, 200, 100);
    auto* peer = component.getPeer();
    ASSERT_NE(peer, nullptr);

    // A still mouse over the peer: one event, not one per tick.
    gui_test::MoveMouseTo({150, 150});
    ASSERT_TRUE(gui_test::PumpUntil([&] { return component.moves == 1; }, 2000));
    EXPECT_EQ(component.lastMove, juce::Point<int>(50, 30));
    gui_test::Pump(800);
    EXPECT_EQ(component.moves, 1);

    // Outside the peer: nothing.
    gui_test::MoveMouseTo({50, 50});
    // Absence cannot be waited for with a condition, so the loop runs for a fixed time and the
    // count must stay put.
    gui_test::Pump(600);
    EXPECT_EQ(component.moves, 1);

    // Moved with the left button held: nothing, and nothing once it is let go where it stands.
    gui_test::MoveMouseTo({160, 140});
    sendButton(*peer, {60.0f, 20.0f}, true);
    // Read after the press, so that a move delivered by the press itself does not count against
    // the wait that follows.
    const int movesBefore = component.moves;
    gui_test::Pump(600);
    EXPECT_EQ(component.moves, movesBefore);
    sendButton(*peer, {60.0f, 20.0f}, false);
    const int movesAfterRelease = component.moves;
    gui_test::Pump(600);
    EXPECT_EQ(component.moves, movesAfterRelease);

    // Moved again with the button up: one more.
    gui_test::MoveMouseTo({250, 200});
    ASSERT_TRUE(gui_test::PumpUntil([&] { return component.moves == movesAfterRelease + 1; }, 2000));
    // Screen (250, 200) less the peer's origin (100, 120) gives (150, 80).
    EXPECT_EQ(component.lastMove, juce::Point<int>(150, 80));
    component.removeFromDesktop();
}
