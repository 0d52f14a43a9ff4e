#pragma once

#include "text/KelString.h"
#include "text/KelStringArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace olma
{
/** The process's one command manager, made on first use and kept until static destruction. */
juce::ApplicationCommandManager* GetApplicationCommandManager();

/** Puts the text (UTF-8) on the system clipboard. */
void CopyTextToClipboard(const kel::String& text);

/** A drawable of an SVG document; null when the text is not XML or not SVG. */
std::unique_ptr<juce::Drawable> CreateDrawableFromSVG(const kel::String& svgText);

/**
    A font of that typeface and height. The style text is read without regard to case, the first
    hit winning: "bold", else "italic", else "underlined", else plain.
*/
juce::Font GetFont(const kel::String& name, const kel::String& style, float height);

/** The same items in the same order. */
kel::StringArray JuceStringArray2TarnoStringArray(const juce::StringArray& items);

/** A JUCE text of the UTF-8 bytes. */
juce::String ToJuceString(const kel::String& text);

/** The UTF-8 bytes of a JUCE text. */
kel::String ToKelString(const juce::String& text);
} // namespace olma
