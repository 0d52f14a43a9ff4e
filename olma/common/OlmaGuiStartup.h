#pragma once

namespace olma
{
/**
    Starts JUCE's GUI side in a host process, on the thread that becomes JUCE's message thread
    (the host's main thread): JUCE's GUI initialisation, then, once per process, the lenient X
    error handler, the default look-and-feel (with "Arial" drawn as Liberation Sans) and the
    bridge that hands every text put on kel::SystemClipboard to the X clipboard. With DISPLAY
    unset or empty nothing connects to an X server (the look-and-feel waits for a display).
    May be called again (each host object start does); JUCE is shut down only when the process
    ends (so that its timer thread stops before its static objects go).
*/
void InitializeGui();

/**
    Handles what JUCE has waiting on its message thread (window-system events, posted messages,
    timers due) and returns without waiting: the GUI's share of one turn of a host's main loop.
    Call it on the thread that called InitializeGui, never from inside a JUCE callback.
*/
void DispatchPendingGuiEvents();
} // namespace olma
