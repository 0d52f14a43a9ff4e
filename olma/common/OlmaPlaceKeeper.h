#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace olma
{
/**
    Keeps a desktop window's content where it was, at its size, when the window is shown anew,
    or gets a new native window (shown again after closing, or made anew by JUCE to float or
    not).

    JUCE asks for a new native window at the content's place, but the window manager decides:
    it puts its frame there (north-west gravity), which moves the content by the frame's left
    and top, or places the window by its own rules when JUCE's position hint is gone (JUCE
    rewrites the hints without it on every configure notification), and it may move or resize
    the window again later (a window manager taking windows over after a restart may make them
    1x1). Holding the place checks, on the message thread, until the window manager has framed
    the shown window and reports the frame; then asks that the frame go where the content keeps
    its place and the content have its size, asks again when the window is found elsewhere or
    at another size (changed after it got there, or not there a while after the request), and
    ends once the X server and JUCE's peer have had the content there for a while.

    A window given a place of the system's own choosing (centred on the screen) has its frame
    kept in the window manager's work area (the screen less its panels) there: where that place
    would put part of the frame outside, the place held becomes the nearest one with the whole
    frame inside, or, for a frame larger than the work area, with its top-left corner at the
    work area's (a title bar off the screen could not be reached to move the window). A window
    manager that will not show a frame larger than its work area so (icewm keeps such a
    window's content at the work area's top, its title bar above the screen) has the window
    made as large as fits instead, once the move requests are spent. Places that a program or
    the user chose are kept as they are.

    Without a window manager nothing is moved; one that goes while the place is held (killed,
    or restarting: it then takes the window over anew, at the place it finds the content) is
    waited for a while. Every wait is bounded: a window that is not shown, not framed or not
    moved in time is left where it is.
*/
class PlaceKeeper : private juce::Timer
{
public:
    explicit PlaceKeeper(juce::Component& window) : window(window) {}
    ~PlaceKeeper() override { stopTimer(); }

    /** Holds the content at the place (screen position, JUCE's units), at the window's size
        now, for the native window being shown. What is waiting to be painted is painted first
        (JUCE sends the bounds again at a new native window's first paint). Watching stops
        while the window is hidden or has no native window; the place stays held until the
        window is shown there or the keeper gives up. */
    void Hold(juce::Point<int> place);

    /** Marks the place (screen position, JUCE's units) as one of the system's own choosing:
        while the content is held there, the frame is kept in the work area (the place held
        moving with it, and this mark too). */
    void KeepFrameInWorkAreaAt(juce::Point<int> chosenPlace) { placeInWorkAreaFor = chosenPlace; }

    /** Call from the window's moved() and resized(): bounds that the program asked for while
        the place is held become the held place and size; a move or resize that the window
        manager reports is left to the checks. */
    void WindowMovedOrResized();

    /** The content's place: the held one while held, else the window's own. */
    juce::Point<int> GetPlace() const;

    /** Whether a place is held (the window not yet seen there for good, nor given up). */
    bool IsHolding() const noexcept { return holding; }

private:
    void timerCallback() override;
    /** Starts the counts of a hold afresh. */
    void restart();
    void finish();

    /** The work area (physical pixels) of the screen that shows most of the frame's bounds. */
    juce::Rectangle<int> workAreaAround(juce::Rectangle<int> outer) const;

    juce::Component& window;
    juce::Point<int> place;
    juce::Point<int> size; ///< width and height held with the place
    /** The place of the system's own choosing, at which the frame is kept in the work area. */
    std::optional<juce::Point<int>> placeInWorkAreaFor;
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
    /** Whether the window was made smaller to fit the work area in this hold. */
    bool shrunk = false;
    /** Whether a window manager ran at some check of this hold. */
    bool windowManagerSeen = false;
};
} // namespace olma
