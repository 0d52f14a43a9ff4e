#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/** A scrolling area with narrow scroll bars, shown only when the content needs them. */
class Viewport : public juce::Viewport
{
public:
    Viewport();
    ~Viewport() override;
};
} // namespace widgets
