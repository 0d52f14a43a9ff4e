#pragma once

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
        queries) read from the connection wait in Xlib's queue, and JUCE reads events only when
        the connection becomes readable: without more traffic they would wait for good (a
        selection request then goes unanswered). When some wait, this sends the connection an
        event of its own that means nothing, so that JUCE's next turn reads them all.
        Message thread only.
    */
    static void WakeForQueuedEvents();

    /** Whether JUCE reaches an X server (opened on first use, never retried): without one no
        window can be made. */
    static bool IsAvailable();
};
} // namespace olma
