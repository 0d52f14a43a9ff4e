// JUCE declares its X window system only with the X headers (kept out of the tests' sources,
// whose names the X macros would clash with).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XQueueProbe.h"

#include "XlibEventRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    return kel_test::XlibEventRecordBytes(juce::XWindowSystem::getInstance()->getDisplay());
}
} // namespace gui_test
