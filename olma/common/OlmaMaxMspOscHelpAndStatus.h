#pragma once

#include "common/OlmaMaxMspOscHelpWindow.h"
#include "common/OlmaMaxMspOscSnapshotWindow.h"
#include "common/OlmaMaxMspOscStatusWindow.h"
#include "common/OlmaMessageThreadCaller.h"
#include "osc/KelMessageFlag.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"

namespace olma
{
/**
    The help, status and snapshot windows of one OSC-driven object, and the messages under
    "/help", "/status" and "/snapshot" that open, close, float and configure them. The windows
    are made hidden on the desktop; building the snapshot window adds one empty snapshot to the
    object. The interface must outlive the trio.

    Build, use and destroy the trio on JUCE's message thread; only ProcessMessage may be called
    from another thread (see there).
*/
class MaxMspOscHelpAndStatus
{
public:
    /** Builds the help, status and snapshot windows in that order; what one raises passes on
        (the ones built go again). The snapshot view's "recall" hands the snapshot to send, the
        object's own path for incoming messages (empty: the manager's recall). */
    explicit MaxMspOscHelpAndStatus(kel::OscInterface& inspected, widgets::OscSnapshotRows::Send send = {});
    /** Drops window work still posted, then the snapshot, status and help windows go. */
    ~MaxMspOscHelpAndStatus();
    MaxMspOscHelpAndStatus(const MaxMspOscHelpAndStatus&) = delete;
    MaxMspOscHelpAndStatus& operator=(const MaxMspOscHelpAndStatus&) = delete;

    /** Shows the status window in front (name spelled so). */
    void OpenStatusWinwdow();

    /**
        The window of the message's prefix carries out every row of its table that the message
        matches; true when one did. The flag is not read. On the message thread the rows act
        at once, and what reading the object's state raises passes on. From another thread the
        answer is the same, decided by the address and the arguments; the rows then act on the
        message thread, where a failure is posted on the object's console.
    */
    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag);

    /** ProcessMessage's answer for the message, without windows: whether a row of its prefix's
        window matches it. Any thread. */
    static bool Takes(const kel::OscMessage& message);

    MaxMspOscHelpWindow& GetHelpWindow() noexcept { return helpWindow; }
    MaxMspOscStatusWindow& GetStatusWindow() noexcept { return statusWindow; }
    MaxMspOscSnapshotWindow& GetSnapshotWindow() noexcept { return snapshotWindow; }

private:
    struct Request;

    void carryOut(const Request& request);

    kel::OscInterface& inspected;
    MessageThreadCaller caller;
    MaxMspOscHelpWindow helpWindow;
    MaxMspOscStatusWindow statusWindow;
    MaxMspOscSnapshotWindow snapshotWindow;
};
} // namespace olma
