/*
 * Checks when scroll bars appear, how long the shared tooltip window lives, and how a tip comes
 * and goes with the real mouse pointer. The tooltip window exists as long as some shared pointer
 * holds it, so the reference counts expected here require that no other holder is alive. The last
 * test needs its steps in order: show the window, bring the mouse over the button, wait for the
 * tip, examine its pixels, then move away.
 */
#include "GuiTestSupport.h"

#include "common/OlmaDocumentWindow.h"
#include "widgets/OlmaPushButton.h"
#include "widgets/OlmaTooltipWindow.h"
#include "widgets/OlmaViewport.h"

#include <memory>

using gui_test::GuiTest;
using SharedTooltip = juce::SharedResourcePointer<widgets::TooltipWindow>;

TEST_F(GuiTest, ViewportHasNarrowScrollBars)
{
    widgets::Viewport viewport;
    EXPECT_EQ(viewport.getScrollBarThickness(), 8);
    // These two tell whether a bar may appear, not whether it is visible now. Visibility depends
    // on the content, as below.
    EXPECT_TRUE(viewport.isVerticalScrollBarShown());
    EXPECT_TRUE(viewport.isHorizontalScrollBarShown());

    // Shown only when the content needs them.
    juce::Component content;
    content.setSize(100, 400);
    // Passing false leaves the content with this test, since it is a local that the viewport must
    // not delete.
    viewport.setViewedComponent(&content, false);
    viewport.setSize(200, 100);
    // 400 pixels of content exceed the height of 100. The width of 100 still fits beside the
    // vertical bar (200 - 8 = 192), so no horizontal bar is needed.
    EXPECT_TRUE(viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE(viewport.getHorizontalScrollBar().isVisible());
    // The content is destroyed before the viewport, so it is detached first.
    viewport.setViewedComponent(nullptr, false);
}

TEST_F(GuiTest, OneSharedTooltipWindow)
{
    // Becomes null when the component is deleted, so it can be asked about the window after the
    // last holder is gone.
    juce::Component::SafePointer<widgets::TooltipWindow> first;
    {
        // Held through unique pointers so that one holder can be released while the other still
        // lives.
        auto a = std::make_unique<SharedTooltip>();
        auto b = std::make_unique<SharedTooltip>();
        EXPECT_EQ(&a->get(), &b->get());
        EXPECT_EQ(a->getReferenceCount(), 2);
        EXPECT_EQ((*a)->findColour(juce::TooltipWindow::backgroundColourId), juce::Colour(0xff808080));
        EXPECT_EQ((*a)->getParentComponent(), nullptr);
        first = &a->get();
        a.reset();
        EXPECT_NE(first.getComponent(), nullptr);
    }
    EXPECT_EQ(first.getComponent(), nullptr);
    // With all earlier holders gone, a new one starts again at a count of 1.
    SharedTooltip again;
    EXPECT_EQ(again.getReferenceCount(), 1);
}

TEST_F(GuiTest, TooltipShowsAfterTheMouseRests)
{
    struct Content : juce::Component
    {
        Content()
        {
            setSize(200, 100);
            button.SetTooltip("reset search field");
            button.setBounds(50, 30, 60, 30);
            addAndMakeVisible(button);
        }
        widgets::PushButton button{"x"};
    };
    SharedTooltip tooltip;
    auto* content = new Content();
    auto* button = &content->button;
    olma::DocumentWindow window(content);
    window.SetVisibleAndToFront();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return gui_test::IsViewable(window) && !window.IsKeepingPlace(); }));

    // The window manager may still move the window: move until JUCE sees the mouse on the button.
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    bool overButton = false;
    for (int attempt = 0; attempt < 10 && !overButton; ++attempt)
    {
        // (30, 15) is the middle of the 60 x 30 button. The screen position is worked out anew on
        // each attempt, because the window may have moved since the last one.
        gui_test::MoveMouseTo(button->localPointToGlobal(juce::Point<int>(30, 15)));
        overButton = gui_test::PumpUntil([&] { return mouse.getComponentUnderMouse() == button; }, 500);
    }
    ASSERT_TRUE(overButton);
    // Timing starts once JUCE reports the mouse over the button. The unsigned difference below
    // stays right even if the counter wraps round in between.
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(gui_test::PumpUntil([&] { return tooltip->isVisible(); }, 6000));
    const auto waited = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE(waited, 2300u);
    EXPECT_EQ(tooltip->getTipFor(*button), "reset search field");
    ASSERT_TRUE(gui_test::PumpPosted());

    // What the tip looks like: grey behind white text, drawn by JUCE's software renderer.
    const auto tip = gui_test::Snapshot(*tooltip);
    gui_test::SaveScreenshot(tip, "tooltip");
    int grey = 0, white = 0, pixels = 0;
    for (int x = 0; x < tip.getWidth(); ++x)
        for (int y = 0; y < tip.getHeight(); ++y, ++pixels)
        {
            const auto pixel = tip.getPixelAt(x, y);
            grey += pixel == juce::Colour(0xff808080) ? 1 : 0;
            // Antialiased letters are seldom pure white, so nearly white counts as text, while the
            // background must match its grey exactly.
            white += pixel.getAlpha() == 255 && pixel.getBrightness() > 0.9f ? 1 : 0;
        }
    EXPECT_GT(grey, pixels / 2) << "background";
    EXPECT_GT(white, 10) << "text";
    // A point near the left edge at half height lies beside the text, so it shows the plain
    // background.
    EXPECT_EQ(tip.getPixelAt(4, tip.getHeight() / 2), juce::Colour(0xff808080));
    gui_test::MoveMouseTo({1, 1});
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !tooltip->isVisible(); })) << "the tip goes with the mouse";
}
