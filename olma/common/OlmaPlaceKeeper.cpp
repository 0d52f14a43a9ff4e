#include "common/OlmaPlaceKeeper.h"

#include "common/OlmaNativeWindow.h"
#include "common/OlmaXDisplay.h"

namespace olma
{
namespace
{
/** How often the X server is asked while a place is held. */
constexpr int checkMilliseconds = 10;
/** Checks that wait for the window manager to show the window, then to frame it. */
constexpr int checksForShowing = 500;
constexpr int checksForFrame = 100;
/** Checks after a move request without the window seen at the place before it is asked
    again, and the requests made at most. */
constexpr int checksForMove = 50;
constexpr int maximumMoves = 4;
/** Consecutive checks that find the window at the place, with JUCE agreeing, before it counts
    as there for good: a window manager may still move a window it has just shown. */
constexpr int checksToSettle = 20;
/** Checks of one hold at most, whatever happens. */
constexpr int maximumChecks = 1500;
} // namespace

void PlaceKeeper::Hold(juce::Point<int> newPlace)
{
    // JUCE sends the window's bounds to the X server again at a native window's first paint,
    // which comes late on a loaded machine: painted now, before a move is asked, it cannot
    // undo the move or one of the window manager's.
    if (auto* peer = window.getPeer(); peer != nullptr && window.isVisible())
        peer->performAnyPendingRepaintsNow();
    place = newPlace;
    size = {window.getWidth(), window.getHeight()};
    holding = true;
    restart();
    startTimer(checkMilliseconds);
}

void PlaceKeeper::restart()
{
    checks = 0;
    checksUnviewable = 0;
    checksUnframed = 0;
    moves = 0;
    checksSinceMove = 0;
    reached = false;
    checksThere = 0;
    shrunk = false;
    windowManagerSeen = false;
}

void PlaceKeeper::WindowMovedOrResized()
{
    const auto* peer = holding ? window.getPeer() : nullptr;
    const auto bounds = window.getScreenBounds();
    if (peer == nullptr || bounds == juce::Rectangle<int>(place.x, place.y, size.x, size.y))
        return;
    const auto now = NativeWindow::GetPlacement(*peer);
    if (now.eventsWaiting)
        NativeWindow::RereadPlace(*peer);
    // A program's move or resize goes through JUCE, which asks the X server for those bounds.
    if (!now.asked || *now.asked != juce::Desktop::getInstance().getDisplays().logicalToPhysical(bounds))
        return;
    place = bounds.getPosition();
    size = {bounds.getWidth(), bounds.getHeight()};
    restart();
}

juce::Point<int> PlaceKeeper::GetPlace() const
{
    return holding ? place : window.getScreenPosition();
}

juce::Rectangle<int> PlaceKeeper::workAreaAround(juce::Rectangle<int> outer) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(displays.physicalToLogical(outer));
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return outer;
    return displays.logicalToPhysical(XDisplay::GetWorkArea(display->totalArea));
}

void PlaceKeeper::timerCallback()
{
    const auto* peer = window.getPeer();
    if (peer == nullptr || !window.isVisible())
    {
        stopTimer();
        return;
    }
    const auto now = NativeWindow::GetPlacement(*peer);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto physical = displays.logicalToPhysical(juce::Rectangle<int>(place.x, place.y, size.x, size.y));
    const bool framed = now.reparented && now.frame;
    windowManagerSeen = windowManagerSeen || now.windowManager;
    const bool chosenPlace = framed && placeInWorkAreaFor == place;
    juce::Rectangle<int> area;
    if (chosenPlace)
    {
        // The frame kept in the work area, along each axis: the whole frame inside when it
        // fits, else its start at the work area's. The place held moves with it.
        const auto outer = now.frame->addedTo(physical);
        area = workAreaAround(outer);
        const auto fit = [](int start, int length, int areaStart, int areaLength) {
            return length > areaLength ? areaStart : juce::jlimit(areaStart, areaStart + areaLength - length, start);
        };
        const juce::Point<int> inWorkArea(fit(outer.getX(), outer.getWidth(), area.getX(), area.getWidth()) +
                                              now.frame->getLeft(),
                                          fit(outer.getY(), outer.getHeight(), area.getY(), area.getHeight()) +
                                              now.frame->getTop());
        if (inWorkArea != physical.getPosition())
        {
            place = displays.physicalToLogical(inWorkArea);
            placeInWorkAreaFor = place;
            physical.setPosition(inWorkArea);
        }
    }
    const bool atPlace = now.content.getPosition() == physical.getPosition();
    const bool atSize = now.content.getWidth() == physical.getWidth() && now.content.getHeight() == physical.getHeight();
    const bool there = atPlace && atSize;
    const bool agreed = window.getScreenBounds() == juce::Rectangle<int>(place.x, place.y, size.x, size.y);
    bool done = ++checks > maximumChecks;
    if (!now.viewable)
        done = done || ++checksUnviewable > checksForShowing;
    else if (!framed)
    {
        // Without a window manager the window stands where JUCE asked, unless one has been
        // seen in this hold: gone, it may be restarting, and then takes the window over anew.
        // One that frames windows reports the frame once it has put one around the window,
        // else it is left as it is.
        const int wait = now.windowManager ? checksForFrame : windowManagerSeen ? checksForShowing : 0;
        done = done || ++checksUnframed > wait;
    }
    else if (there)
    {
        reached = true;
        checksThere = agreed && !now.eventsWaiting ? checksThere + 1 : 0;
        done = done || checksThere >= checksToSettle;
    }
    else
    {
        checksThere = 0;
        ++checksSinceMove;
        // Asked at once the first time and when moved or resized away since, else once the
        // last request has had its time.
        if (moves == 0 || reached || checksSinceMove > checksForMove)
        {
            const auto outer = now.frame->addedTo(physical);
            if (moves < maximumMoves)
            {
                // Wherever the window manager has put the frame for now, the same request.
                if (!atPlace)
                    NativeWindow::MoveFrameTo(*peer, outer.getPosition());
                if (!atSize)
                    NativeWindow::ResizeTo(*peer, {physical.getWidth(), physical.getHeight()});
                ++moves;
                checksSinceMove = 0;
                reached = false;
            }
            else if (chosenPlace && !shrunk && !area.contains(outer))
            {
                // A window manager may keep a frame larger than its work area elsewhere (icewm
                // shows such a window's content from the work area's top, its title bar above
                // the screen): the window is made as large as fits, and placed again.
                const auto smaller = displays.physicalToLogical(
                    physical.withSize(juce::jmin(physical.getWidth(), area.getWidth() - now.frame->getLeftAndRight()),
                                      juce::jmin(physical.getHeight(), area.getHeight() - now.frame->getTopAndBottom())));
                size = {smaller.getWidth(), smaller.getHeight()};
                shrunk = true;
                moves = 0;
                checksSinceMove = 0;
                reached = false;
            }
            else
                done = true;
        }
    }
    // JUCE reads from the connection only when more arrives on it: the window manager's
    // notifications that these questions, or JUCE's own, have read wait in Xlib's queue.
    if (now.eventsWaiting || (there && !agreed))
        NativeWindow::RereadPlace(*peer);
    if (done)
        finish();
}

void PlaceKeeper::finish()
{
    holding = false;
    stopTimer();
}
} // namespace olma
