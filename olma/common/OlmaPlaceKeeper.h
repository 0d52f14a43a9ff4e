#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    Keeps a desktop window's content where it was when the window is shown anew, or gets a new
    native window (shown again after closing, or made anew by JUCE to float or not).

    JUCE asks for a new native window at the content's place; the window manager puts its frame
    there (north-west gravity), which moves the content by the frame's left and top, and JUCE's
    peer may or may not hear of it. Holding the place waits, on the message thread, until the
    window manager has framed the new window and reports the frame, then asks once that the
    frame go where the content keeps its place, and sees that the X server and JUCE's peer both
    have the content there. Without a window manager that frames windows nothing is moved.
*/
class PlaceKeeper : private juce::Timer
{
public:
    explicit PlaceKeeper(juce::Component& window) : window(window) {}
    ~PlaceKeeper() override { stopTimer(); }

    /** Holds the content at the place (screen position, JUCE's units) for the native window
        being shown. Watching stops while the window is hidden or has no native window; the
        place stays held until the window is shown there. */
    void Hold(juce::Point<int> place);

    /** Call from the window's moved(): a move that the program asked for while the place is
        held becomes the held place; a move that the window manager reports is left to the
        checks. */
    void WindowMoved();

    /** The content's place: the held one until the window is there, else the window's own. */
    juce::Point<int> GetPlace() const;

private:
    void timerCallback() override;
    void finish();

    juce::Component& window;
    juce::Point<int> place;
    bool holding = false;
    bool moveAsked = false;
    int checksAfter = 0;
    int checksFound = 0;
};
} // namespace olma
