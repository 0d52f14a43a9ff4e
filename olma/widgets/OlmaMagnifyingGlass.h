#pragma once

#include "text/KelString.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace widgets
{
/** The magnifying-glass icon of the search field, drawn centred and scaled to fit. */
class MagnifyingGlass : public juce::Component
{
public:
    /** The built-in magnifying-glass icon. */
    MagnifyingGlass();
    /** The drawing of an SVG document; nothing is drawn when the text does not parse. */
    explicit MagnifyingGlass(const kel::String& svgText);
    ~MagnifyingGlass() override;

    bool HasDrawable() const noexcept { return drawable != nullptr; }

    void paint(juce::Graphics& g) override;

private:
    juce::Colour backgroundColour{0x00000000};
    std::unique_ptr<juce::Drawable> drawable;
};
} // namespace widgets
