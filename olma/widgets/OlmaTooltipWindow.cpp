#include "widgets/OlmaTooltipWindow.h"

namespace widgets
{
TooltipWindow::TooltipWindow() : juce::TooltipWindow(nullptr, 2500)
{
    const juce::Colour grey(0xff808080);
    setColour(juce::TooltipWindow::backgroundColourId, grey);
    lookAndFeel.setColour(juce::TooltipWindow::backgroundColourId, grey);
    setLookAndFeel(&lookAndFeel);
}

TooltipWindow::~TooltipWindow()
{
    setLookAndFeel(nullptr);
}
} // namespace widgets
