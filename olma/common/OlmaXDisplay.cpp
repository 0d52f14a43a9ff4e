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

bool XDisplay::IsAvailable()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}
} // namespace olma
