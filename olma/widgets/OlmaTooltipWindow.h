#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/**
    The tooltip window shared by the inspector views, on a grey background, shown once the mouse
    has rested 2500 ms. Hold it through juce::SharedResourcePointer<widgets::TooltipWindow>.
*/
class TooltipWindow : public juce::TooltipWindow
{
public:
    TooltipWindow();
    ~TooltipWindow() override;

private:
    /** JUCE's look-and-feel paints the tip with its own colours: this one holds the grey. */
    juce::LookAndFeel_V4 lookAndFeel;
};
} // namespace widgets
