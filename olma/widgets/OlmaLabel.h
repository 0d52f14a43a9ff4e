#pragma once

#include "text/KelString.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/** A small black label that changes its text only when the text really differs. */
class Label : public juce::Label
{
public:
    explicit Label(const kel::String& text);
    ~Label() override;

    /** Nothing happens for the current text; else the text is replaced, telling the listeners (asynchronously) when asked. */
    void SetText(const kel::String& text, bool notify);
    void SetFont(const juce::Font& font);
    /** Right-justified, centred vertically. */
    void JustifyRight();
};
} // namespace widgets
