#pragma once

#include "text/KelString.h"
#include "text/KelStringArray.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <exception>
#include <memory>
#include <stdexcept>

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

/**
    Posts a failure met while doing something on the console: "when " + what + ". Reason: " + the
    exception's text, as a warning for kel::exceptions::ExceptionalWarning, else as an error.
*/
void PostFailure(const kel::MaxConsoleNotifier& console, const kel::String& what, const std::exception& e);

/**
    Runs the action of a click, a timer or posted work, where nothing could take an exception:
    one that it raises is posted on the console (PostFailure) and ends there. False when it failed.
*/
template <typename Action>
bool RunAndPostFailure(const kel::MaxConsoleNotifier& console, const kel::String& what, Action&& action)
{
    try
    {
        action();
        return true;
    }
    catch (const std::exception& e)
    {
        PostFailure(console, what, e);
    }
    catch (...)
    {
        PostFailure(console, what, std::runtime_error("unknown exception"));
    }
    return false;
}
} // namespace olma
