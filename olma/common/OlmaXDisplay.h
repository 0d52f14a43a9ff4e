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
};
} // namespace olma
