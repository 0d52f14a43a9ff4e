/*
 * Sets up and draws a latching text button. JUCE passes the on or off colour to
 * drawButtonBackground, which adjusts it for the enabled, hover and pressed states, has
 * makeOutline build the shape and drawButtonShape paint it. The last two are static and keep no
 * state, so PushButton's look uses them as well.
 */
#include "widgets/OlmaToggleTextButton.h"

#include "common/OlmaGuiFunctions.h"

namespace widgets
{
ToggleTextButton::LookAndFeel::LookAndFeel() : font("Arial", 12.0f, juce::Font::bold) {}

ToggleTextButton::LookAndFeel::~LookAndFeel() = default;

juce::Font ToggleTextButton::LookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return font;
}

bool ToggleTextButton::LookAndFeel::makeOutline(const juce::Button& button, juce::Path& outline, float& height)
{
    // One pixel less than the button, and offset by half a pixel, so that a 1 pixel stroke stays
    // inside: at 60 x 20 the outline runs from 0.5 to 59.5 across, and its stroke covers 0 to 60.
    const float width = static_cast<float>(button.getWidth()) - 1.0f;
    height = static_cast<float>(button.getHeight()) - 1.0f;
    if (width <= 0.0f || height <= 0.0f)
        return false;

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();
    // The flags are top left, top right, bottom left and bottom right. A button connected on its
    // left gets square left corners and rounded right ones, so neighbours join without a notch.
    outline.addRoundedRectangle(0.5f, 0.5f, width, height, 4.0f, 4.0f, !(left || top), !(right || top),
                                !(left || bottom), !(right || bottom));
    return true;
}

void ToggleTextButton::LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour& backgroundColour, bool isHighlighted,
                                                         bool isDown)
{
    auto base = backgroundColour.withMultipliedAlpha(button.isEnabled() ? 0.9f : 0.5f);
    if (isHighlighted || isDown)
        base = base.brighter(0.3f);
    // Comes on top of the lightening above: a pressed button is first brightened, then shifted
    // towards black or white, whichever contrasts with it.
    if (isDown)
        base = base.contrasting(0.2f);

    juce::Path outline;
    float height = 0.0f;
    if (makeOutline(button, outline, height))
        drawButtonShape(g, outline, base, height);
}

void ToggleTextButton::LookAndFeel::drawButtonShape(juce::Graphics& g, const juce::Path& outline, juce::Colour base,
                                                    float height)
{
    const float brightness = base.getBrightness();
    const float alpha = base.getFloatAlpha();

    g.setGradientFill(juce::ColourGradient(base.brighter(0.2f), 0.0f, 0.0f, base.darker(0.25f), 0.0f, height, false));
    g.fillPath(outline);

    // Squaring the brightness makes the light rim fade quickly on dark colours: with alpha 1,
    // brightness 1 gives 0.4 but brightness 0.5 only 0.1.
    g.setColour(juce::Colours::white.withAlpha(0.4f * alpha * brightness * brightness));
    // Moves the rim down by 1, then squeezes it to fall inside the dark one at both ends: with a
    // height of 19, the top goes from 0.5 to about 1.4 and the bottom from 19.5 to about 18.8.
    g.strokePath(outline, juce::PathStrokeType(1.0f),
                 juce::AffineTransform::translation(0.0f, 1.0f).scaled(1.0f, (height - 1.6f) / height));

    // Drawn last, so the dark rim covers the light one where they overlap.
    g.setColour(juce::Colours::black.withAlpha(0.8f * alpha));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

//==============================================================================
ToggleTextButton::ToggleTextButton(const kel::String& text) : juce::TextButton("new toggle button")
{
    setButtonText({});
    setClickingTogglesState(true);
    setLookAndFeel(&lookAndFeel);
    setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    lookAndFeel.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff2265f7));
    repaint();
    // Brightening lifts the grey from 84 to 141 and leaves the alpha at 0.9, which
    // drawButtonBackground scales to 0.81 when enabled and 0.45 when disabled.
    lookAndFeel.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff545454).withAlpha(0.9f).brighter(0.5f));
    repaint();
    setButtonText(olma::ToJuceString(text));
}

ToggleTextButton::~ToggleTextButton()
{
    // Needed before the member look-and-feel goes, since the TextButton base outlives it.
    setLookAndFeel(nullptr);
}

void ToggleTextButton::SetFont(const juce::Font& font)
{
    lookAndFeel.SetFont(font);
}

void ToggleTextButton::SetTooltip(const kel::String& tooltip)
{
    setTooltip(olma::ToJuceString(tooltip));
}
} // namespace widgets
