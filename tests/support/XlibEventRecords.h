#pragma once

#include <cstddef>

struct _XDisplay;

namespace kel_test
{
/** What the live heap holds of the records of Xlib's event queue on the display (those in the
    queue and those Xlib keeps for reuse, which it frees only when the display closes: as many
    as ever waited at once), as LiveHeapBytes counts them; 0 for no display. Call on the thread
    that reads the display's events. */
std::size_t XlibEventRecordBytes(_XDisplay* display);
} // namespace kel_test
