/*
 * Swaps the typeface name on a copy, so the style carries over and the caller's font stays
 * unchanged.
 */
#include "common/OlmaDefaultLookAndFeel.h"

namespace olma
{
juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (font.getTypefaceName() == "Arial")
    {
        juce::Font replacement(font);
        replacement.setTypefaceName("Liberation Sans");
        return juce::Typeface::createSystemTypefaceFor(replacement);
    }
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}
} // namespace olma
