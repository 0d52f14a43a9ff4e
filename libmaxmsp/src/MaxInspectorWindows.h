#pragma once

#include "MaxSdk.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"

#include <functional>

namespace olma
{
class MaxMspOscHelpAndStatus;
class MessageThreadCaller;
} // namespace olma

namespace maxmsp
{
/**
    The binding's side of an object's inspector windows (olma::MaxMspOscHelpAndStatus), kept
    out of the generic object's template so that only this unit sees the GUI library. The
    windows live on the window thread: JUCE's message thread, which the start-up makes the
    host's main thread. In a build without the GUI library the windows never exist and there
    is no window thread.
*/
class InspectorWindows
{
public:
    /** Starts the GUI framework on the calling thread (the host's main thread) and, once per
        process, adds the GUI's turn to the host's main run loop. May be called again. */
    static void StartGuiFramework();

    /** Whether the message's address pattern starts with the address "/status", "/help" or
        "/snapshot" (whole components). */
    static bool IsFor(const kel::OscMessage& message);

    /** Why the windows do not take a message they are for (IsFor): a "/snapshot" message
        other than the window's is taken in a FullPacket or a preset's lines; without the GUI
        library there are no windows; any other is unsupported. */
    static kel::String Refusal(const kel::OscMessage& message);

    /** Whether the calling thread is the window thread. */
    static bool IsWindowThread();

    /** Whether the windows take the message, decided by its address and arguments alone. */
    static bool Takes(const kel::OscMessage& message);

    /** Hands a bundle to the object as its incoming messages. */
    using Send = std::function<void(const kel::OscBundle&)>;

    /** When windows is null: builds the trio on the inspected interface and titles its windows
        "help window [ ", "status window [ ", "snapshot window [ " + the object's class name +
        " ]"; a recalled snapshot goes to send. Window thread only; what building raises passes
        on (windows stays null). */
    static void Create(olma::MaxMspOscHelpAndStatus*& windows, kel::OscInterface& inspected, t_object* object,
                       Send send);

    /** The trio's ProcessMessage (flag 0). Window thread only. */
    static bool Process(olma::MaxMspOscHelpAndStatus& windows, const kel::OscMessage& message);

    /** Shows the status window in front. Window thread only. */
    static void OpenStatus(olma::MaxMspOscHelpAndStatus& windows);

    /** Destroys the trio, when there is one (snapshot, status, then help window), and clears
        the pointer. Window thread only. */
    static void Destroy(olma::MaxMspOscHelpAndStatus*& windows) noexcept;

    /** A new caller for work posted to the window thread; null without the GUI library. */
    static olma::MessageThreadCaller* NewCaller();

    /** Posts the work to the window thread through the caller (dropped without one). */
    static void Post(olma::MessageThreadCaller* caller, std::function<void()> work);

    /** Drops the work the caller still holds, deletes it and clears the pointer. Window
        thread only. */
    static void DeleteCaller(olma::MessageThreadCaller*& caller) noexcept;
};
} // namespace maxmsp
