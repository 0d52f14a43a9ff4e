#pragma once

#include "text/KelStringArray.h"
#include "widgets/OlmaMagnifyingGlass.h"
#include "widgets/OlmaTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/** A text editor with a magnifying glass beside it, whose text splits into words. */
class SearchField : public juce::Component
{
public:
    SearchField();
    ~SearchField() override;

    /** True when the editor holds no text (its placeholder does not count). */
    bool IsEmpty() const;
    /** Empties the editor, with or without a change message to its listeners. */
    void Reset(bool sendChangeMessage);
    /** The text split on the separator (not empty), empty pieces kept; nothing for an empty text. */
    kel::StringArray GetAllText(const kel::String& separator) const;

    void AddListener(juce::TextEditor::Listener* listener);
    void SetFont(const juce::Font& font);

    TextEditor& GetEditor() noexcept { return editor; }
    MagnifyingGlass& GetIcon() noexcept { return icon; }

    void resized() override;

private:
    TextEditor editor;
    MagnifyingGlass icon;
};
} // namespace widgets
