#pragma once

#include <cstddef>

namespace gui_test
{
/** One round trip on JUCE's X connection outside its event handler, as JUCE's painting makes:
    the events that have arrived move into Xlib's queue. True when a selection request is among
    them (it is left there). Message thread only. */
bool RoundTripQueuesASelectionRequest();

/** What the live heap holds of the records of Xlib's event queue on JUCE's connection (those in
    the queue and those Xlib keeps for reuse, which it frees only when the display closes), as
    kel_test::LiveHeapBytes counts them. Message thread only. */
std::size_t XlibEventRecordBytes();
} // namespace gui_test
