/*
 * Sets up and draws a text button that keeps no on state. The outline and the shading come from
 * ToggleTextButton's look; what differs here is the choice of the base colour, made in
 * drawButtonBackground and passed on to the shared drawing.
 */
#include "widgets/OlmaPushButton.h"

#include "common/OlmaGuiFunctions.h"
#include "widgets/OlmaToggleTextButton.h"

namespace widgets
{
PushButton::LookAndFeel::LookAndFeel() : font(olma::GetFont("Arial", "bold", 12.0f)) {}

PushButton::LookAndFeel::~LookAndFeel() = default;

juce::Font PushButton::LookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return font;
}

void PushButton::LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                   const juce::Colour& backgroundColour, bool isHighlighted,
                                                   bool isDown)
{
    // Scales the alpha the colour already has: the idle grey's 0.7 becomes 0.63 when enabled and
    // 0.35 when disabled.
    auto base = backgroundColour.withMultipliedAlpha(button.isEnabled() ? 0.9f : 0.5f);
    // The button never toggles on, so the colour passed in is the idle one and the pressed colour
    // has to be looked up. It replaces the base, alpha factor included.
    if (isDown)
        base = button.findColour(juce::TextButton::buttonOnColourId).brighter(0.3f);
    else if (isHighlighted)
        base = base.brighter(0.3f);

    juce::Path outline;
    float height = 0.0f;
    if (ToggleTextButton::LookAndFeel::makeOutline(button, outline, height))
        drawButtonShape(g, outline, base, height);
}

void PushButton::LookAndFeel::drawButtonShape(juce::Graphics& g, const juce::Path& outline, juce::Colour base,
                                              float height)
{
    ToggleTextButton::LookAndFeel::drawButtonShape(g, outline, base, height);
}

//==============================================================================
PushButton::PushButton(const kel::String& text) : juce::TextButton("new toggle button")
{
    setButtonText({});
    setClickingTogglesState(false);
    setLookAndFeel(&lookAndFeel);
    setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    // Stored in the look-and-feel, where findColour ends up because the button sets no colour of
    // its own for this id.
    lookAndFeel.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff2265f7));
    repaint();
    lookAndFeel.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff545454).withAlpha(0.7f));
    repaint();
    setButtonText(olma::ToJuceString(text));
}

PushButton::~PushButton()
{
    // The look-and-feel is a member and is destroyed before the TextButton base, which must not
    // still refer to it.
    setLookAndFeel(nullptr);
}

void PushButton::SetFont(const juce::Font& font)
{
    lookAndFeel.SetFont(font);
}

void PushButton::SetTooltip(const kel::String& tooltip)
{
    setTooltip(olma::ToJuceString(tooltip));
}
} // namespace widgets
