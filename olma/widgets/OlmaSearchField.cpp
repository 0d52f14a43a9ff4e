/*
 * Combines a text editor and an icon into one search box. The text lives in the editor alone:
 * queries, resets, fonts and listeners are passed straight to it.
 */
#include "widgets/OlmaSearchField.h"

#include "common/OlmaGuiFunctions.h"

namespace widgets
{
SearchField::SearchField() : editor(kel::String())
{
    editor.setTextToShowWhenEmpty("search", juce::Colours::black.withAlpha(0.5f));
    // A radius above 0 also makes the editor's look draw its outline 2 pixels inside the edges.
    editor.GetOwnLookAndFeel().cornerSize = 8.0f;
    // The text starts clear of the rounded corners.
    editor.setIndents(8, editor.getTopIndent());
    editor.repaint();
    editor.setFont(olma::GetFont("Arial", "plain", 13.0f));
    addAndMakeVisible(icon);
    addAndMakeVisible(editor);
}

SearchField::~SearchField() = default;

bool SearchField::IsEmpty() const
{
    return editor.isEmpty();
}

void SearchField::Reset(bool sendChangeMessage)
{
    editor.setText({}, sendChangeMessage);
}

kel::StringArray SearchField::GetAllText(const kel::String& separator) const
{
    const auto text = editor.GetText();
    if (text.IsEmpty())
        return {};
    return kel::StringArray::SplitString(text, separator, true);
}

void SearchField::AddListener(juce::TextEditor::Listener* listener)
{
    editor.addListener(listener);
}

void SearchField::SetFont(const juce::Font& font)
{
    editor.setFont(font);
}

void SearchField::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int s = juce::jmin(w, h);
    // The icon gets a square at the right end, less margins. At 200 x 24, s is 24: the editor is
    // 181 wide and the icon sits at (181, 4), 16 x 16, leaving 3 pixels on its right.
    editor.setBounds(0, 0, w - s + 5, h);
    icon.setBounds(editor.getRight(), 4, s - 8, s - 8);
}
} // namespace widgets
