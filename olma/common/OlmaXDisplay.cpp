// JUCE declares its X window system only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "common/OlmaXDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace olma
{
void XDisplay::Flush()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            XFlush(display);
}

void XDisplay::WakeForQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (XQLength(display) == 0)
        return;
    // A window of this connection that JUCE knows nothing of: JUCE reads the event and drops it.
    static ::Display* wakeDisplay = nullptr;
    static ::Window wakeWindow = 0;
    if (wakeDisplay != display)
    {
        XSetWindowAttributes attributes{};
        wakeWindow = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent,
                                   InputOnly, CopyFromParent, 0, &attributes);
        wakeDisplay = display;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = wakeWindow;
    event.xclient.format = 32;
    XSendEvent(display, wakeWindow, False, NoEventMask, &event);
    XFlush(display);
}

bool XDisplay::IsAvailable()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}
} // namespace olma
