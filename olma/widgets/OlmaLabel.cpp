/*
 * Sets up a JUCE label's look and converts between kel and JUCE strings at its border.
 */
#include "widgets/OlmaLabel.h"

#include "common/OlmaGuiFunctions.h"

namespace widgets
{
Label::Label(const kel::String& text) : juce::Label({}, {})
{
    setColour(juce::Label::textColourId, juce::Colours::black);
    setFont(juce::Font("Arial", "plain", 10.0f));
    SetText(text, false);
}

Label::~Label() = default;

void Label::SetText(const kel::String& text, bool notify)
{
    // Compared as kel strings, the type callers pass. Equal text returns early, so it sends no
    // notification even when notify is true.
    if (olma::ToKelString(getText()) == text)
        return;
    setText(olma::ToJuceString(text), notify ? juce::sendNotification : juce::dontSendNotification);
}

void Label::SetFont(const juce::Font& font)
{
    setFont(font);
}

void Label::JustifyRight()
{
    setJustificationType(juce::Justification::centredRight);
}
} // namespace widgets
