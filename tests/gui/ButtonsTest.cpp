/*
 * Checks the settings, colours and click behaviour of a toggle button and a push button, partly by
 * querying them and partly by drawing them off screen and reading pixels back. Expected colours
 * grow from three constants: a table row derives the base colour for a state, expectedMiddle turns
 * it into the gradient's colour at mid-height, and expectNear compares that with the pixel
 * middleOf reads. Clicks travel through the message queue, which has to run before toggle states
 * are read.
 */
#include "GuiTestSupport.h"

#include "widgets/OlmaPushButton.h"
#include "widgets/OlmaToggleTextButton.h"

using gui_test::GuiTest;

namespace
{
const juce::Colour onColour(0xff2265f7);
// Brightening moves a channel towards 255 and keeps the alpha: 0x54 is 84, and 255 - (255 - 84) /
// 1.5 gives about 141, still at alpha 0.9.
const juce::Colour toggleOffColour = juce::Colour(0xff545454).withAlpha(0.9f).brighter(0.5f);
const juce::Colour pushOffColour = juce::Colour(0xff545454).withAlpha(0.7f);

/** The colour the gradient fill of the base colour gives at the middle height of a button. */
juce::Colour expectedMiddle(juce::Colour base, int height)
{
    // The gradient runs from 0 to height - 1, while the sample sits at the centre of the middle
    // pixel row. For height 24 that is h = 23 and y = 12.5, a position of about 0.54.
    const float h = static_cast<float>(height) - 1.0f;
    juce::ColourGradient gradient(base.brighter(0.2f), 0.0f, 0.0f, base.darker(0.25f), 0.0f, h, false);
    const float y = static_cast<float>(height / 2) + 0.5f;
    return gradient.getColourAtPosition(static_cast<double>(y / h));
}

// Allows 3 steps of 255 per channel, because a translucent pixel is stored premultiplied by its
// alpha and loses a little precision on the way back. The checks do not stop at the first miss, so
// one run reports all four channels.
void expectNear(juce::Colour actual, juce::Colour expected, const std::string& what)
{
    EXPECT_NEAR(actual.getAlpha(), expected.getAlpha(), 3) << what << " " << actual.toString() << " " << expected.toString();
    EXPECT_NEAR(actual.getRed(), expected.getRed(), 3) << what << " " << actual.toString() << " " << expected.toString();
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), 3) << what << " " << actual.toString() << " " << expected.toString();
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), 3) << what << " " << actual.toString() << " " << expected.toString();
}

template <typename Button>
juce::Colour middleOf(Button& button)
{
    // A 60 by 24 button is read at pixel (30, 12), whose centre lies at the height 12.5 that
    // expectedMiddle works with.
    return gui_test::Snapshot(button).getPixelAt(button.getWidth() / 2, button.getHeight() / 2);
}

template <typename Button>
void setState(Button& button, bool on, juce::Button::ButtonState state, bool enabled)
{
    // The state comes last: a change of the enabled flag makes JUCE work out the button state anew
    // from the real mouse, which would undo a forced buttonOver or buttonDown.
    button.setToggleState(on, juce::dontSendNotification);
    button.setEnabled(enabled);
    button.setState(state);
}
} // namespace

TEST_F(GuiTest, ButtonsAreBuiltWithTheirOwnLook)
{
    widgets::ToggleTextButton toggle("sort");
    widgets::PushButton push("x");

    // The component name is the same for both classes; the constructor argument shows up as the
    // button text.
    EXPECT_EQ(toggle.getName(), "new toggle button");
    EXPECT_EQ(push.getName(), "new toggle button");
    EXPECT_EQ(toggle.getButtonText(), "sort");
    EXPECT_EQ(push.getButtonText(), "x");
    EXPECT_TRUE(toggle.getClickingTogglesState());
    EXPECT_FALSE(push.getClickingTogglesState());
    for (juce::TextButton* button : {static_cast<juce::TextButton*>(&toggle), static_cast<juce::TextButton*>(&push)})
    {
        EXPECT_EQ(button->findColour(juce::TextButton::textColourOnId), juce::Colours::black);
        EXPECT_EQ(button->findColour(juce::TextButton::textColourOffId), juce::Colours::black);
        // isColourSpecified looks at the button itself, whereas findColour falls back to the
        // look-and-feel, so the pair of checks shows where the colour is held.
        EXPECT_FALSE(button->isColourSpecified(juce::TextButton::buttonOnColourId)) << "set on the look-and-feel";
        EXPECT_EQ(button->findColour(juce::TextButton::buttonOnColourId), onColour);
    }
    EXPECT_EQ(toggle.findColour(juce::TextButton::buttonColourId), toggleOffColour);
    EXPECT_EQ(push.findColour(juce::TextButton::buttonColourId), pushOffColour);

    // The font never scales with the button.
    auto& toggleLook = dynamic_cast<widgets::ToggleTextButton::LookAndFeel&>(toggle.getLookAndFeel());
    toggle.setSize(40, 10);
    const auto small = toggleLook.getTextButtonFont(toggle, 10);
    toggle.setSize(400, 100);
    const auto large = toggleLook.getTextButtonFont(toggle, 100);
    EXPECT_EQ(small, large);
    EXPECT_EQ(small, juce::Font("Arial", 12.0f, juce::Font::bold));
    // A cast to a reference throws if the button uses some other look-and-feel class, which fails
    // the test.
    auto& pushLook = dynamic_cast<widgets::PushButton::LookAndFeel&>(push.getLookAndFeel());
    EXPECT_TRUE(pushLook.getTextButtonFont(push, 50).isBold());
    EXPECT_EQ(pushLook.getTextButtonFont(push, 50).getTypefaceName(), "Arial");

    // The height argument of 10 still has no influence: the font that was set comes back at 20.
    toggle.SetFont(juce::Font("Arial", 20.0f, juce::Font::italic));
    EXPECT_FLOAT_EQ(toggleLook.getTextButtonFont(toggle, 10).getHeight(), 20.0f);

    toggle.SetTooltip("sort alphabetically");
    push.SetTooltip("reset search field");
    EXPECT_EQ(toggle.getTooltip(), "sort alphabetically");
    EXPECT_EQ(push.getTooltip(), "reset search field");

    // A click flips the toggle, not the push button.
    toggle.triggerClick();
    push.triggerClick();
    // triggerClick posts a message instead of clicking at once. PumpPosted queues its own message
    // behind both clicks, so they have been handled when it returns true.
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_FALSE(push.getToggleState());
}

TEST_F(GuiTest, ButtonStatesAreDrawnInTheirColours)
{
    // Empty texts keep letters off the middle pixel that is sampled.
    widgets::ToggleTextButton toggle("");
    widgets::PushButton push("");
    toggle.setSize(60, 24);
    push.setSize(60, 24);
    using State = juce::Button::ButtonState;

    // One state of both buttons, with the base colours from which expectedMiddle builds the
    // gradient.
    struct Row
    {
        const char* name;
        bool on;
        State state;
        bool enabled;
        juce::Colour toggleBase;
        juce::Colour pushBase;
    };
    // Alphas multiply: the idle toggle has 0.9 * 0.9 = 0.81 and the idle push button 0.7 * 0.9 =
    // 0.63. A pressed push button takes the on colour although it is not toggled on, and without
    // the 0.9 factor.
    const std::vector<Row> rows = {
        {"idle off", false, State::buttonNormal, true, toggleOffColour.withMultipliedAlpha(0.9f),
         pushOffColour.withMultipliedAlpha(0.9f)},
        {"idle on", true, State::buttonNormal, true, onColour.withMultipliedAlpha(0.9f), onColour.withMultipliedAlpha(0.9f)},
        {"mouse over", false, State::buttonOver, true, toggleOffColour.withMultipliedAlpha(0.9f).brighter(0.3f),
         pushOffColour.withMultipliedAlpha(0.9f).brighter(0.3f)},
        {"pressed", false, State::buttonDown, true,
         toggleOffColour.withMultipliedAlpha(0.9f).brighter(0.3f).contrasting(0.2f), onColour.brighter(0.3f)},
        {"disabled on", true, State::buttonNormal, false, onColour.withMultipliedAlpha(0.5f),
         onColour.withMultipliedAlpha(0.5f)},
    };
    // Five rows of 30 pixels make the sheet 150 high. A button of 60 by 24 gets 3 pixels above and
    // below, and the columns start at 4 and 74.
    juce::Image sheet(juce::Image::ARGB, 140, 30 * static_cast<int>(rows.size()), true);
    juce::Graphics g(sheet);
    int y = 0;
    for (const auto& row : rows)
    {
        setState(toggle, row.on, row.state, row.enabled);
        setState(push, row.on, row.state, row.enabled);
        expectNear(middleOf(toggle), expectedMiddle(row.toggleBase, 24), std::string("toggle ") + row.name);
        expectNear(middleOf(push), expectedMiddle(row.pushBase, 24), std::string("push ") + row.name);
        g.drawImageAt(gui_test::Snapshot(toggle), 4, y + 3);
        g.drawImageAt(gui_test::Snapshot(push), 74, y + 3);
        y += 30;
    }
    gui_test::SaveScreenshot(sheet, "button-states");

    // The same buttons with their texts.
    widgets::ToggleTextButton sort("sort");
    widgets::PushButton store("store");
    sort.setSize(60, 24);
    store.setSize(60, 24);
    sort.setToggleState(true, juce::dontSendNotification);
    juce::Image labelled(juce::Image::ARGB, 140, 30, true);
    juce::Graphics lg(labelled);
    lg.drawImageAt(gui_test::Snapshot(sort), 4, 3);
    lg.drawImageAt(gui_test::Snapshot(store), 74, 3);
    gui_test::SaveScreenshot(labelled, "button-texts");
}

TEST_F(GuiTest, ButtonOutlines)
{
    // One pixel wide or high: no background, no outline.
    for (auto size : {std::pair<int, int>(1, 20), std::pair<int, int>(20, 1)})
    {
        widgets::ToggleTextButton thin("");
        thin.setSize(size.first, size.second);
        const auto image = gui_test::Snapshot(thin);
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
    }

    // Connected on the left: square corners there, rounded ones on the right.
    widgets::PushButton connected("");
    connected.setSize(40, 20);
    connected.setConnectedEdges(juce::Button::ConnectedOnLeft);
    const auto image = gui_test::Snapshot(connected);
    // The idle fill has alpha 0.63, about 160 of 255, so a square corner exceeds 100, while a
    // rounded corner leaves its outermost pixel nearly uncovered.
    EXPECT_GT(image.getPixelAt(0, 0).getAlpha(), 100);
    EXPECT_GT(image.getPixelAt(0, 19).getAlpha(), 100);
    EXPECT_LT(image.getPixelAt(39, 0).getAlpha(), 40);
    EXPECT_LT(image.getPixelAt(39, 19).getAlpha(), 40);
}
