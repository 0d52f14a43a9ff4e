/*
 * Connects an object's inspector windows to the GUI library, with a second set of bodies for
 * builds without it that do nothing or give false or null, so callers need no conditions of their
 * own. StartGuiFramework comes first, since it makes the host's run loop dispatch GUI events;
 * Create then fills the owner's pointer, Process and OpenStatus work on the trio, and Destroy
 * clears the pointer. Work for the window thread goes through a caller from NewCaller, which
 * DeleteCaller ends. IsFor and Refusal look only at the address and serve both builds.
 */
#include "MaxInspectorWindows.h"

#include "osc/KelCommonPatterns.h"
#include "text/KelString.h"

#if MAXMSP_WITH_GUI
#include "common/OlmaGuiStartup.h"
#include "common/OlmaMaxMspOscHelpAndStatus.h"
#include "common/OlmaMessageThreadCaller.h"

#include <memory>
#endif

namespace maxmsp
{
#if MAXMSP_WITH_GUI
namespace
{
/** The GUI's share of one turn of the host's main loop. */
void dispatchGuiEvents(void*)
{
    olma::DispatchPendingGuiEvents();
}

kel::String titled(const char* window, const char* className)
{
    kel::String title(window);
    title << " [ " << className << " ]";
    return title;
}
} // namespace

void InspectorWindows::StartGuiFramework()
{
    olma::InitializeGui();
    // The initializer of a local static runs once, so a repeated start adds no second source to
    // the run loop, which would dispatch GUI events twice per turn. The returned value only gives
    // the static something to hold.
    static const bool turnAdded = [] {
        maxsim_runloop_addsource(&dispatchGuiEvents, nullptr);
        return true;
    }();
    (void)turnAdded;
}

bool InspectorWindows::IsWindowThread()
{
    return olma::MessageThreadCaller::IsMessageThread();
}

bool InspectorWindows::Takes(const kel::OscMessage& message)
{
    return olma::MaxMspOscHelpAndStatus::Takes(message);
}

void InspectorWindows::Create(olma::MaxMspOscHelpAndStatus*& windows, kel::OscInterface& inspected, t_object* object,
                              Send send)
{
    // An existing trio is kept as it is, so the titles and the send function of a later call are
    // ignored.
    if (windows != nullptr)
        return;
    // Owned by the unique_ptr until every title is set: an exception on the way destroys the trio
    // and leaves the caller's pointer null.
    auto made = std::make_unique<olma::MaxMspOscHelpAndStatus>(inspected, std::move(send));
    const t_symbol* name = object_classname(object);
    // Without a class symbol the name is empty and the title becomes "help window [  ]".
    const char* className = name != nullptr ? name->s_name : "";
    made->GetHelpWindow().SetTitle(titled("help window", className));
    made->GetStatusWindow().SetTitle(titled("status window", className));
    made->GetSnapshotWindow().SetTitle(titled("snapshot window", className));
    windows = made.release();
}

bool InspectorWindows::Process(olma::MaxMspOscHelpAndStatus& windows, const kel::OscMessage& message)
{
    return windows.ProcessMessage(message, kel::MessageFlag(0));
}

void InspectorWindows::OpenStatus(olma::MaxMspOscHelpAndStatus& windows)
{
    windows.OpenStatusWinwdow();
}

void InspectorWindows::Destroy(olma::MaxMspOscHelpAndStatus*& windows) noexcept
{
    delete windows;
    windows = nullptr;
}

olma::MessageThreadCaller* InspectorWindows::NewCaller()
{
    return new olma::MessageThreadCaller();
}

void InspectorWindows::Post(olma::MessageThreadCaller* caller, std::function<void()> work)
{
    if (caller != nullptr)
        caller->CallOrPost(std::move(work));
}

void InspectorWindows::DeleteCaller(olma::MessageThreadCaller*& caller) noexcept
{
    // Waiting work is cancelled while the caller still exists. Only this call needs the null
    // check, as deleting null does nothing.
    if (caller != nullptr)
        caller->Cancel();
    delete caller;
    caller = nullptr;
}
#else
void InspectorWindows::StartGuiFramework() {}

bool InspectorWindows::IsWindowThread()
{
    return false;
}

bool InspectorWindows::Takes(const kel::OscMessage&)
{
    return false;
}

void InspectorWindows::Create(olma::MaxMspOscHelpAndStatus*&, kel::OscInterface&, t_object*, Send) {}

bool InspectorWindows::Process(olma::MaxMspOscHelpAndStatus&, const kel::OscMessage&)
{
    return false;
}

void InspectorWindows::OpenStatus(olma::MaxMspOscHelpAndStatus&) {}

void InspectorWindows::Destroy(olma::MaxMspOscHelpAndStatus*& windows) noexcept
{
    // Create makes nothing in this build, so there is nothing to delete.
    windows = nullptr;
}

olma::MessageThreadCaller* InspectorWindows::NewCaller()
{
    return nullptr;
}

void InspectorWindows::Post(olma::MessageThreadCaller*, std::function<void()>) {}

void InspectorWindows::DeleteCaller(olma::MessageThreadCaller*& caller) noexcept
{
    caller = nullptr;
}
#endif

// The order of the tests picks the reason. Without the GUI library, "/snapshot/open" matches a row
// and is refused for lack of windows, "/snapshot/other" matches none and gets the FullPacket
// advice, and "/status" reaches the last return. The rows must therefore be tested before the
// general "/snapshot" prefix.
kel::String InspectorWindows::Refusal(const kel::OscMessage& message)
{
#if !MAXMSP_WITH_GUI
    // The snapshot window's own messages, which a build with windows takes typed.
    static const kel::OscAddress windowRows[] = {
        kel::OscAddress("/snapshot/open"),        kel::OscAddress("/snapshot/close"),
        kel::OscAddress("/snapshot/openorclose"), kel::OscAddress("/snapshot/font/size"),
        kel::OscAddress("/snapshot/floating"),    kel::OscAddress("/snapshot/hidesondeactivate"),
        kel::OscAddress("/snapshot/copytoclipboard")};
    for (const kel::OscAddress& row : windowRows)
        if (message.PatternMatches(row))
            return "this build has no windows";
#endif
    if (message.GetPattern().StartsWith(kel::CommonPatterns::snapshot()))
        return "snapshot messages are taken in a FullPacket or a preset's lines";
#if MAXMSP_WITH_GUI
    return "unsupported message ?";
#else
    return "this build has no windows";
#endif
}

bool InspectorWindows::IsFor(const kel::OscMessage& message)
{
    // This only sorts messages by address; Takes decides whether the windows accept one, and
    // Refusal words the answer when they do not.
    const kel::OscAddressPattern& pattern = message.GetPattern();
    return pattern.StartsWith(kel::CommonPatterns::status()) || pattern.StartsWith(kel::CommonPatterns::help()) ||
           pattern.StartsWith(kel::CommonPatterns::snapshot());
}
} // namespace maxmsp
