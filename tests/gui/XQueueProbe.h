#pragma once

namespace gui_test
{
/** One round trip on JUCE's X connection outside its event handler, as JUCE's painting makes:
    the events that have arrived move into Xlib's queue. True when a selection request is among
    them (it is left there). Message thread only. */
bool RoundTripQueuesASelectionRequest();
} // namespace gui_test
