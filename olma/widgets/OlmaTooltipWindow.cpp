#include "widgets/OlmaTooltipWindow.h"

namespace widgets
{
TooltipWindow::TooltipWindow() : juce::TooltipWindow(nullptr, 2500)
{
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xff808080));
}

TooltipWindow::~TooltipWindow() = default;
} // namespace widgets
