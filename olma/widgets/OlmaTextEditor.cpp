/*
 * Adapts the JUCE text editor to kel strings and gives it an outline and a caret that depend on
 * the keyboard focus. The constructor puts it in the unfocused state with no caret; focusGained
 * and focusLost switch the caret, while the look-and-feel checks the focus each time it draws the
 * outline.
 */
#include "widgets/OlmaTextEditor.h"

#include "common/OlmaGuiFunctions.h"

namespace widgets
{
TextEditor::LookAndFeel::LookAndFeel()
{
    // The first two hex digits are the alpha, so this white is fully transparent, as is the shadow
    // colour below.
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffff));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xff808080));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff0000ff).withAlpha(0.25f));
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    setColour(juce::TextEditor::shadowColourId, juce::Colour(0x00ffffff));
}

TextEditor::LookAndFeel::~LookAndFeel() = default;

void TextEditor::LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                                    juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;

    // Room for the rounded line: a 100 x 20 editor gets a 96 x 16 rectangle at (2, 2), and a 2
    // pixel line centred on its edge covers 1 to 3, inside the component. The jmax calls keep the
    // size from going negative in an editor under 4 pixels.
    const float inset = cornerSize > 0.0f ? 2.0f : 0.0f;
    const juce::Rectangle<float> area(inset, inset, juce::jmax(0.0f, static_cast<float>(width) - 2.0f * inset),
                                      juce::jmax(0.0f, static_cast<float>(height) - 2.0f * inset));

    // A read-only editor keeps the thin outline even with the focus.
    if (editor.hasKeyboardFocus(true) && !editor.isReadOnly())
    {
        g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRoundedRectangle(area, cornerSize, 2.0f);
    }
    else
    {
        g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle(area, cornerSize, 1.0f);
    }
}

//==============================================================================
TextEditor::TextEditor(const kel::String& textWhenEmpty) : juce::TextEditor({}, 0)
{
    setText({}, false);
    setFont(olma::GetFont("Arial", "plain", 12.0f));
    setTextToShowWhenEmpty(olma::ToJuceString(textWhenEmpty), juce::Colours::black);
    setMultiLine(true, false);
    setReturnKeyStartsNewLine(false);
    setScrollbarsShown(false);
    setPopupMenuEnabled(false);
    setCaretVisible(false);
    setLookAndFeel(&lookAndFeel);
    // JUCE sizes the text's holder to the line, a little less than the ink of descenders: the
    // holder draws unclipped inside the editor's viewport, and an edit redraws the whole editor.
    if (auto* viewport = dynamic_cast<juce::Viewport*>(getChildComponent(0)))
        if (auto* holder = viewport->getViewedComponent())
            holder->setPaintingIsUnclipped(true);
    // onTextChange holds one function: assigning another from outside drops this repaint.
    // Listeners added with addListener do not disturb it.
    onTextChange = [this] { repaint(); };
}

void TextEditor::focusGained(FocusChangeType cause)
{
    // The caret is there before the base class handles the new focus, and focusLost removes it
    // after the base class is done.
    setCaretVisible(true);
    juce::TextEditor::focusGained(cause);
}

void TextEditor::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    setCaretVisible(false);
}

TextEditor::~TextEditor()
{
    // Detached here because the member look-and-feel is destroyed before the juce::TextEditor
    // base.
    setLookAndFeel(nullptr);
}

void TextEditor::SetText(const kel::String& text, bool sendChangeMessage)
{
    setText(olma::ToJuceString(text), sendChangeMessage);
}

kel::String TextEditor::GetText() const
{
    return olma::ToKelString(getText());
}
} // namespace widgets
