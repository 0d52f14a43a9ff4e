#pragma once

#include "text/KelString.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/**
    A text button that flips its on/off state on each click, drawn by its own look-and-feel:
    a rounded rectangle filled with a vertical gradient, blue when on and grey when off, with
    black bold Arial text.
*/
class ToggleTextButton : public juce::TextButton
{
public:
    class LookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        LookAndFeel();
        ~LookAndFeel() override;

        void SetFont(const juce::Font& newFont) { font = newFont; }

        void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                  bool isHighlighted, bool isDown) override;
        juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;

        /** Fills the outline with a vertical gradient of the base colour and strokes a light and a dark rim. */
        static void drawButtonShape(juce::Graphics& g, const juce::Path& outline, juce::Colour base, float height);

        /**
            The button's outline: a rectangle from (0.5, 0.5) of the button's size less one
            pixel, with corners of 4 rounded where the button is connected on neither edge;
            false, and nothing made, when the button is one pixel wide or high or less.
        */
        static bool makeOutline(const juce::Button& button, juce::Path& outline, float& height);

    private:
        juce::Font font;
    };

    explicit ToggleTextButton(const kel::String& text);
    ~ToggleTextButton() override;

    /** Replaces the look-and-feel's font; seen the next time the button is painted. */
    void SetFont(const juce::Font& font);
    void SetTooltip(const kel::String& tooltip);

private:
    LookAndFeel lookAndFeel;
};
} // namespace widgets
