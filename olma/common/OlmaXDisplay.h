#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/** JUCE's connection to the X server. */
class XDisplay
{
public:
    /**
        Sends the requests that Xlib still holds in its buffer. JUCE does not flush after taking
        the clipboard's ownership, so without this another program may ask the previous owner.
    */
    static void Flush();

    /**
        Events that a round trip outside JUCE's event handler (JUCE's own painting, our window
        queries, a host's calls into the object) read from the connection wait in Xlib's queue,
        and JUCE reads events only when the connection becomes readable: without more traffic
        they would wait for good (a selection request then goes unanswered), and each round
        trip before JUCE's next read adds the events it finds. When some wait, this has JUCE's
        reader of the connection handle them all now, as JUCE's plug-in wrappers do for hosts
        that run the main loop. Message thread only, never from inside a JUCE callback.
    */
    static void DispatchQueuedEvents();

    /** Whether JUCE reaches an X server (opened on first use, never retried): without one no
        window can be made. An unset or empty DISPLAY names no display: JUCE would try ":0.0",
        so its window system is not made then, and no connection is tried. */
    static bool IsAvailable();

    /** Whether JUCE's window system may be made or used: it exists already, or DISPLAY names
        a display. Everything that makes JUCE's desktop or window system (the desktop's
        look-and-feel, the clipboard) asks this first: JUCE connects when it makes them. */
    static bool MayConnect();

    /**
        The part of a screen area (JUCE's units) that the window manager leaves to windows: the
        area less the panels and docks it reserves, as its work area of the current desktop
        (_NET_WORKAREA) says, read anew on every call. The whole area when the window manager
        gives none or its work area does not overlap the screen area. JUCE gives every screen's
        whole area on X11.
    */
    static juce::Rectangle<int> GetWorkArea(juce::Rectangle<int> screenArea);
};
} // namespace olma
