/*
 * Bridges kel and JUCE types and wraps the shared command manager, the clipboard, SVG drawables
 * and fonts. Texts cross in either direction as UTF-8 through ToJuceString and ToKelString, which
 * the other helpers here rely on.
 */
#include "common/OlmaGuiFunctions.h"

#include "common/KelExceptions.h"
#include "common/OlmaXDisplay.h"

namespace olma
{
juce::ApplicationCommandManager* GetApplicationCommandManager()
{
    // The static pointer holds a reference of its own, so the manager stays when other holders let
    // go.
    static juce::SharedResourcePointer<juce::ApplicationCommandManager> holder;
    return &holder.get();
}

void CopyTextToClipboard(const kel::String& text)
{
    juce::SystemClipboard::copyTextToClipboard(ToJuceString(text));
    XDisplay::Flush();
}

std::unique_ptr<juce::Drawable> CreateDrawableFromSVG(const kel::String& svgText)
{
    const auto document = juce::parseXML(ToJuceString(svgText));
    if (document == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG(*document);
}

juce::Font GetFont(const kel::String& name, const kel::String& style, float height)
{
    const auto lowerStyle = ToJuceString(style).toLowerCase();
    int flags = juce::Font::plain;
    // The flags are assigned and not combined: "Bold Italic" gives bold alone.
    if (lowerStyle.contains("bold"))
        flags = juce::Font::bold;
    else if (lowerStyle.contains("italic"))
        flags = juce::Font::italic;
    else if (lowerStyle.contains("underlined"))
        flags = juce::Font::underlined;
    return juce::Font(ToJuceString(name), height, flags);
}

kel::StringArray JuceStringArray2TarnoStringArray(const juce::StringArray& items)
{
    kel::StringArray result;
    for (const auto& item : items)
        result.PushBack(ToKelString(item));
    return result;
}

juce::String ToJuceString(const kel::String& text)
{
    const auto& bytes = text.GetStdString();
    // The length is passed in bytes, not characters: "é" counts as 2.
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

kel::String ToKelString(const juce::String& text)
{
    return kel::String(text.toStdString());
}

void PostFailure(const kel::MaxConsoleNotifier& console, const kel::String& what, const std::exception& e)
{
    kel::String text("when ");
    text << what << ". Reason: " << e.what();
    // Casting the address gives null for other exception types, where casting a reference would
    // throw.
    const bool warning = dynamic_cast<const kel::exceptions::ExceptionalWarning*>(&e) != nullptr;
    console.Send(warning ? kel::MaxConsoleNotifier::Notification::warning : kel::MaxConsoleNotifier::Notification::error,
                 text);
}
} // namespace olma
