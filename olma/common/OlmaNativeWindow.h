#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace olma
{
/**
    Properties of a peer's native window that only some platforms have. The hides-on-deactivate
    property (an application's floating windows hide while another application is active) has
    no counterpart on X11: setting it is recorded, per native window, and does nothing else.

    Where the window manager shows the native window is asked of the X server itself: JUCE's
    peer learns of the window manager's frame and moves only from the events it has handled.
*/
class NativeWindow
{
public:
    /** How the window manager shows a native window, as the X server has it now (in the X
        server's pixels, as the positions below). */
    struct Placement
    {
        bool windowManager = false; ///< a window manager runs (it redirects the root's children)
        bool viewable = false;   ///< mapped, and every window around it too
        bool reparented = false; ///< put inside a frame window of the window manager
        juce::ComponentPeer::OptionalBorderSize frame; ///< the frame the window manager reports
        juce::Rectangle<int> content; ///< the window's own top-left on the screen, and its size
        /** The content's bounds last asked for through JUCE, which writes them into the
            window's size hints; the window manager's moves and resizes leave them alone (JUCE
            rewrites the hints without them once it hears of one). */
        std::optional<juce::Rectangle<int>> asked;
        /** Events that these questions read from the connection and JUCE has not taken: they
            wait in Xlib's queue until more arrive, since JUCE reads only when the connection
            has more to read. */
        bool eventsWaiting = false;
    };

    /** The placement of the peer's native window; all false and empty for a peer without one. */
    static Placement GetPlacement(const juce::ComponentPeer& peer);

    /** Asks that the frame's top-left go to the position, as JUCE moves a framed window (the
        window manager's north-west gravity): the content then lies the frame's left and top
        further in. */
    static void MoveFrameTo(const juce::ComponentPeer& peer, juce::Point<int> frameTopLeft);

    /** Asks that the window's own size (its content, without the frame) become the size. */
    static void ResizeTo(const juce::ComponentPeer& peer, juce::Point<int> size);

    /** Has the peer read its window's place from the X server again, as after a move by the
        window manager (a configure notification sent to this process only, not to the window
        manager); with it JUCE takes the events waiting in Xlib's queue too. */
    static void RereadPlace(const juce::ComponentPeer& peer);

    /** True when the peer has a native window. */
    static bool HasWindow(const juce::ComponentPeer* peer);

    /** Frees what the peer's native window leaves behind when it goes, the window itself
        still there: the colormap JUCE made for it (JUCE makes one for every native window and
        never frees it, a record in Xlib and a resource in the X server each) and the property
        recorded for it. Call just before the peer is removed; nothing for a peer without a
        native window. */
    static void ReleaseLeftovers(const juce::ComponentPeer& peer);

    /** Records the property for the peer's native window; nothing for a peer without one. */
    static void SetHidesOnDeactivate(const juce::ComponentPeer& peer, bool shouldHide);

    /** The value last recorded for the peer's native window: 1 or 0, or -1 when none was. */
    static int GetHidesOnDeactivate(const juce::ComponentPeer& peer);
};
} // namespace olma
