/*
 * Draws an SVG, parsed once at construction, into the component's bounds on every paint.
 */
#include "widgets/OlmaMagnifyingGlass.h"

#include "common/OlmaGuiFunctions.h"
#include "utils/KelSvgResources.h"

namespace widgets
{
MagnifyingGlass::MagnifyingGlass()
    : MagnifyingGlass(kel::SvgResources::GetSvgFor(kel::SvgResources::Type::MagnifyingGlass))
{
}

MagnifyingGlass::MagnifyingGlass(const kel::String& svgText) : drawable(olma::CreateDrawableFromSVG(svgText)) {}

MagnifyingGlass::~MagnifyingGlass() = default;

void MagnifyingGlass::paint(juce::Graphics& g)
{
    // The background colour has zero alpha, so whatever lies behind the icon stays visible.
    g.fillAll(backgroundColour);
    g.setColour(juce::Colours::blue);
    // The drawable is null when the SVG text gave none.
    if (drawable != nullptr)
        drawable->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
} // namespace widgets
