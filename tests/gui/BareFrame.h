#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui_test
{
/**
    A frame window of the test's own around a component's native window, as a reparenting
    window manager would make one, but without the frame extents such a manager reports. It is
    override-redirect, so that the window manager leaves it alone (the component's window
    should be too: a temporary window). Destroyed with the object. Message thread only.
*/
class BareFrame
{
public:
    /** The frame at frameBounds (X server pixels), the component's native window inside it
        at offset. */
    BareFrame(juce::Component& window, juce::Rectangle<int> frameBounds, juce::Point<int> offset);
    ~BareFrame();

    BareFrame(const BareFrame&) = delete;
    BareFrame& operator=(const BareFrame&) = delete;

private:
    unsigned long frame = 0;
};
} // namespace gui_test
