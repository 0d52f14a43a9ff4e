// JUCE declares its X window system only with the X headers (kept out of the tests' sources,
// whose names the X macros would clash with).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XQueueProbe.h"

#include "LiveHeap.h"

#include <juce_gui_basics/juce_gui_basics.h>
// Xlib's own layout of a display, for its event queue (shipped for Xlib's extensions).
#include <X11/Xlibint.h>

namespace gui_test
{
bool RoundTripQueuesASelectionRequest()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync(display, False);
    XEvent request;
    if (XCheckTypedEvent(display, SelectionRequest, &request) == 0)
        return false;
    XPutBackEvent(display, &request);
    return true;
}

std::size_t XlibEventRecordBytes()
{
    auto* display = reinterpret_cast<_XDisplay*>(juce::XWindowSystem::getInstance()->getDisplay());
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    std::size_t bytes = 0;
    for (const _XQEvent* list : {display->head, display->qfree})
        for (const _XQEvent* record = list; record != nullptr; record = record->next)
            bytes += kel_test::LiveHeapBytesOf(record, sizeof(_XQEvent));
    return bytes;
}
} // namespace gui_test
