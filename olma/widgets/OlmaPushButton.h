#pragma once

#include "text/KelString.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/**
    A momentary text button with the look of ToggleTextButton, except that it shows the on
    colour while pressed and is lighter grey when idle.
*/
class PushButton : public juce::TextButton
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

        /** The shape of ToggleTextButton's look. */
        static void drawButtonShape(juce::Graphics& g, const juce::Path& outline, juce::Colour base, float height);

    private:
        juce::Font font;
    };

    explicit PushButton(const kel::String& text);
    ~PushButton() override;

    /** Replaces the look-and-feel's font; seen the next time the button is painted. */
    void SetFont(const juce::Font& font);
    void SetTooltip(const kel::String& tooltip);

private:
    LookAndFeel lookAndFeel;
};
} // namespace widgets
