#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
/**
    Properties of a peer's native window that only some platforms have. The hides-on-deactivate
    property (an application's floating windows hide while another application is active) has
    no counterpart on X11: setting it is recorded, per native window, and does nothing else.
*/
class NativeWindow
{
public:
    /** True when the peer has a native window. */
    static bool HasWindow(const juce::ComponentPeer* peer);

    /** Records the property for the peer's native window; nothing for a peer without one. */
    static void SetHidesOnDeactivate(const juce::ComponentPeer& peer, bool shouldHide);

    /** The value last recorded for the peer's native window: 1 or 0, or -1 when none was. */
    static int GetHidesOnDeactivate(const juce::ComponentPeer& peer);
};
} // namespace olma
