#include "common/OlmaPlaceKeeper.h"

#include "common/OlmaNativeWindow.h"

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
}

void PlaceKeeper::WindowMoved()
{
    const auto* peer = holding ? window.getPeer() : nullptr;
    const auto position = window.getScreenPosition();
    if (peer == nullptr || position == place)
        return;
    const auto now = NativeWindow::GetPlacement(*peer);
    if (now.eventsWaiting)
        NativeWindow::RereadPlace(*peer);
    // A program's move goes through JUCE, which asks the X server for that position.
    if (!now.asked || *now.asked != juce::Desktop::getInstance().getDisplays().logicalToPhysical(position))
        return;
    place = position;
    restart();
}

juce::Point<int> PlaceKeeper::GetPlace() const
{
    return holding ? place : window.getScreenPosition();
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
    const auto physicalPlace = juce::Desktop::getInstance().getDisplays().logicalToPhysical(place);
    const bool there = now.content == physicalPlace;
    const bool agreed = window.getScreenPosition() == place;
    bool done = ++checks > maximumChecks;
    if (!now.viewable)
        done = done || ++checksUnviewable > checksForShowing;
    else if (!now.reparented || !now.frame)
    {
        // Without a window manager the window stands where JUCE asked. One that frames windows
        // reports the frame once it has put one around the window, else it is left as it is.
        done = done || !now.windowManager || ++checksUnframed > checksForFrame;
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
        // Asked at once the first time and when moved away since, else once the last request
        // has had its time.
        if (moves == 0 || reached || checksSinceMove > checksForMove)
        {
            if (moves < maximumMoves)
            {
                // Wherever the window manager has put the frame for now, the same request.
                NativeWindow::MoveFrameTo(*peer, physicalPlace - juce::Point<int>(now.frame->getLeft(), now.frame->getTop()));
                ++moves;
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
