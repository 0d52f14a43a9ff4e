#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    The process's default look-and-feel: JUCE's own, except that fonts asking for "Arial", which
    Linux systems do not have, are drawn with its metric twin "Liberation Sans" in the same style.
    JUCE finds every font's typeface through the default look-and-feel.
*/
class DefaultLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
};
} // namespace olma
