#include "ModuleDisplay.h"

#include "NextSymbol.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
std::atomic<Display*> seen{nullptr};
} // namespace

// The module's windows ask how many events wait in Xlib's queue (the place keeper, the host's
// turn): the display they ask about is JUCE's, which the module keeps to itself.
extern "C" int XQLength(Display* display)
{
    static const auto next = kel_test::NextSymbol<int (*)(Display*)>("XQLength");
    seen.store(display);
    return next(display);
}

_XDisplay* kel_test::ModuleDisplay()
{
    return seen.load();
}
