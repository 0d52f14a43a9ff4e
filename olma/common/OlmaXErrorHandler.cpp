/*
 * Counts X protocol errors and keeps the latest code in two process-wide atomics, so that the
 * handler can write them while other threads read.
 */
#include "common/OlmaXErrorHandler.h"

#include <X11/Xlib.h>

#include <atomic>

namespace olma
{
namespace
{
std::atomic<int> numErrors{0};
std::atomic<int> lastErrorCode{0};

int lenientErrorHandler(Display*, XErrorEvent* event)
{
    numErrors.fetch_add(1);
    lastErrorCode.store(event != nullptr ? event->error_code : 0);
    // Xlib ignores the returned value.
    return 0;
}
} // namespace

void XErrorHandler::Install()
{
    XSetErrorHandler(lenientErrorHandler);
}

int XErrorHandler::GetNumErrors()
{
    return numErrors.load();
}

int XErrorHandler::GetLastErrorCode()
{
    return lastErrorCode.load();
}
} // namespace olma
