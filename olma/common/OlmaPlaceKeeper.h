#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    Keeps a desktop window's content where it was when the window is shown anew, or gets a new
    native window (shown again after closing, or made anew by JUCE to float or not).

    JUCE asks for a new native window at the content's place, but the window manager decides:
    it puts its frame there (north-west gravity), which moves the content by the frame's left
    and top, or places the window by its own rules when JUCE's position hint is gone (JUCE
    rewrites the hints without it on every configure notification), and it may move the window
    again later. Holding the place checks, on the message thread, until the window manager has
    framed the shown window and reports the frame; then asks that the frame go where the
    content keeps its place, asks again when the window is found elsewhere (moved away after it
    got there, or not there a while after the request), and ends once the X server and JUCE's
    peer have had the content there for a while. Without a window manager nothing is moved.
    Every wait is bounded: a window that is not shown, not framed or not moved in time is left
    where it is.
*/
class PlaceKeeper : private juce::Timer
{
public:
    explicit PlaceKeeper(juce::Component& window) : window(window) {}
    ~PlaceKeeper() override { stopTimer(); }

    /** Holds the content at the place (screen position, JUCE's units) for the native window
        being shown. What is waiting to be painted is painted first (JUCE sends the bounds
        again at a new native window's first paint). Watching stops while the window is hidden
        or has no native window; the place stays held until the window is shown there or the
        keeper gives up. */
    void Hold(juce::Point<int> place);

    /** Call from the window's moved(): a move that the program asked for while the place is
        held becomes the held place; a move that the window manager reports is left to the
        checks. */
    void WindowMoved();

    /** The content's place: the held one while held, else the window's own. */
    juce::Point<int> GetPlace() const;

    /** Whether a place is held (the window not yet seen there for good, nor given up). */
    bool IsHolding() const noexcept { return holding; }

private:
    void timerCallback() override;
    /** Starts the counts of a hold afresh. */
    void restart();
    void finish();

    juce::Component& window;
    juce::Point<int> place;
    bool holding = false;
    /** Checks of this hold while the window is shown. */
    int checks = 0;
    /** Checks of the shown window while it is not viewable, and while it is viewable without
        a frame under a window manager. */
    int checksUnviewable = 0;
    int checksUnframed = 0;
    /** Move requests made, checks since the last one, and whether the window was seen at the
        place since it. */
    int moves = 0;
    int checksSinceMove = 0;
    bool reached = false;
    /** Consecutive checks that found the window at the place, with JUCE agreeing. */
    int checksThere = 0;
};
} // namespace olma
