#pragma once

#include "text/KelString.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/**
    A one-line-looking editor (multi-line without word wrap, Return does not start a line) with
    a placeholder text, drawn by its own look-and-feel: a transparent background and an outline
    with rounded corners, grey and 2 pixels wide while it has the focus. Its caret exists only
    while it has the focus: a caret blinks on a timer of its own, and a view of many editors (a
    snapshot row each) would keep the message thread busy with their timers.
*/
class TextEditor : public juce::TextEditor
{
public:
    class LookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        LookAndFeel();
        ~LookAndFeel() override;

        void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

        /** The radius of the outline's corners; 0 gives square corners on the component's edges. */
        float cornerSize = 0.0f;
    };

    explicit TextEditor(const kel::String& textWhenEmpty);
    ~TextEditor() override;

    void SetText(const kel::String& text, bool sendChangeMessage);
    kel::String GetText() const;

    LookAndFeel& GetOwnLookAndFeel() noexcept { return lookAndFeel; }

    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

private:
    LookAndFeel lookAndFeel;
};
} // namespace widgets
