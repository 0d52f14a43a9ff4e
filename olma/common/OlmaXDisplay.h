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

    /** Whether JUCE reaches an X server (opened on first use, never retried): without one no
        window can be made. */
    static bool IsAvailable();
};
} // namespace olma
