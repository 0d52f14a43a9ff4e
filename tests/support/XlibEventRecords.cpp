#include "XlibEventRecords.h"

#include "LiveHeap.h"

// Xlib's own layout of a display, for its event queue (shipped for Xlib's extensions).
#include <X11/Xlibint.h>

#include <initializer_list>

std::size_t kel_test::XlibEventRecordBytes(_XDisplay* display)
{
    if (display == nullptr)
        return 0;
    XLockDisplay(display);
    std::size_t bytes = 0;
    for (const _XQEvent* list : {display->head, display->qfree})
        for (const _XQEvent* record = list; record != nullptr; record = record->next)
            bytes += LiveHeapBytesOf(record, sizeof(_XQEvent));
    XUnlockDisplay(display);
    return bytes;
}
