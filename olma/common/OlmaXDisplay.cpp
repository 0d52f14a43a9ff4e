// JUCE declares its X window system only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "common/OlmaXDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>
// JUCE's hook for hosts that run the main loop (not part of its module header).
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cstdlib>
#include <vector>

namespace olma
{
void XDisplay::Flush()
{
    // Uses the window system only if it exists already, so a flush never opens a connection of its
    // own.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            XFlush(display);
}

void XDisplay::DispatchQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    // Whether events wait and which descriptor to serve are read under the X lock. The lock ends
    // with the block, before JUCE's reader is called.
    bool waiting = false;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // XQLength counts the events that Xlib has already read into its queue. It neither reads
        // from the connection nor flushes it.
        waiting = XQLength(display) > 0;
        connection = ConnectionNumber(display);
    }
    // JUCE's reader takes the lock itself and reads until nothing is queued or readable.
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
}

juce::Rectangle<int> XDisplay::GetWorkArea(juce::Rectangle<int> screenArea)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return screenArea;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Window root = DefaultRootWindow(display);
    // Reads up to count values of a root window property. The result is empty when the property is
    // absent or is not a list of 32-bit cardinals, so callers need only check the size.
    const auto cardinals = [&](const char* name, long count) {
        std::vector<long> values;
        // True asks for an existing atom only: a name that no client has used gives None instead
        // of being created on the server.
        const ::Atom atom = XInternAtom(display, name, True);
        if (atom == None)
            return values;
        ::Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, atom, 0, count, False, XA_CARDINAL, &type, &format, &items, &left,
                               &data) == Success &&
            type == XA_CARDINAL && format == 32 && data != nullptr)
        {
            // Xlib hands 32-bit items over as longs.
            const auto* items32 = reinterpret_cast<const long*>(data);
            values.assign(items32, items32 + items);
        }
        // Freed outside the check above, so that a buffer whose type or format was refused is
        // released too.
        if (data != nullptr)
            XFree(data);
        return values;
    };
    // One x, y, width, height per desktop.
    const auto desktop = cardinals("_NET_CURRENT_DESKTOP", 1);
    // Anything but one value from 0 to 1023 counts as desktop 0, which also bounds the read below
    // to 4096 values.
    const long index = desktop.size() == 1 && desktop[0] >= 0 && desktop[0] < 1024 ? desktop[0] : 0;
    // The property is read from its start to the end of this desktop's entry: for desktop 2 that
    // is 12 values, of which those at 8 to 11 are used.
    const auto areas = cardinals("_NET_WORKAREA", 4 * (index + 1));
    if (areas.size() < static_cast<size_t>(4 * (index + 1)))
        return screenArea;
    const auto* area = areas.data() + 4 * index;
    const juce::Rectangle<int> physical(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                                        static_cast<int>(area[3]));
    // The property is in physical pixels, the screen area in JUCE's logical units, so the
    // conversion must come before the two are intersected.
    const auto workArea =
        juce::Desktop::getInstance().getDisplays().physicalToLogical(physical).getIntersection(screenArea);
    return workArea.isEmpty() ? screenArea : workArea;
}

bool XDisplay::MayConnect()
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
        return true;
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0';
}

bool XDisplay::IsAvailable()
{
    // Must come first, because getInstance below makes the window system and connects.
    if (!MayConnect())
        return false;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    // The window system can exist without a display when its connection failed, so both are
    // tested.
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}
} // namespace olma
