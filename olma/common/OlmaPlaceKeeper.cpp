#include "common/OlmaPlaceKeeper.h"

#include "common/OlmaNativeWindow.h"

namespace olma
{
namespace
{
/** How often the X server is asked while a place is held. */
constexpr int checkMilliseconds = 10;
/** Checks that find the window in its place, with JUCE agreeing, before it counts as there. */
constexpr int checksThere = 2;
/** Checks after the move before the window manager's answer is taken as final. */
constexpr int checksAfterMove = 300;
} // namespace

void PlaceKeeper::Hold(juce::Point<int> newPlace)
{
    place = newPlace;
    holding = true;
    moveAsked = false;
    checksAfter = 0;
    checksFound = 0;
    startTimer(checkMilliseconds);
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
    moveAsked = false;
    checksAfter = 0;
    checksFound = 0;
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
    bool done = false;
    if (!moveAsked)
    {
        // The window manager frames a window before it shows it; without a frame around it,
        // the window stands where JUCE asked.
        done = now.viewable && !now.reparented;
        if (now.viewable && now.reparented && now.frame)
        {
            // Wherever the window manager has put the frame for now, the same request.
            NativeWindow::MoveFrameTo(*peer, physicalPlace - juce::Point<int>(now.frame->getLeft(), now.frame->getTop()));
            moveAsked = true;
        }
    }
    else
    {
        checksFound = there && agreed && !now.eventsWaiting ? checksFound + 1 : 0;
        done = checksFound >= checksThere || ++checksAfter > checksAfterMove;
    }
    // JUCE reads from the connection only when more arrives on it: the window manager's
    // notifications that these questions, or JUCE's own, have read wait in Xlib's queue.
    if (now.eventsWaiting || (moveAsked && there && !agreed))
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
