/*
 * Turns OSC messages under three prefixes into actions on the help, status and snapshot windows. A
 * message is first read into a Request, which touches no window and so can be built on any thread.
 * ProcessMessage then has carryOut apply it on the message thread, either directly or as posted
 * work. Takes uses the same parsing, so both give the same answer for a message.
 */
#include "common/OlmaMaxMspOscHelpAndStatus.h"

#include "common/OlmaNativeWindow.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscBundle.h"

namespace olma
{
namespace
{
enum class Window
{
    none,
    help,
    status,
    snapshot
};

/** The addresses of one window's rows. */
struct Rows
{
    explicit Rows(const char* prefix)
        : root(prefix), open(join(prefix, "/open")), close(join(prefix, "/close")),
          openOrClose(join(prefix, "/openorclose")), fontSize(join(prefix, "/font/size")),
          floating(join(prefix, "/floating")), hidesOnDeactivate(join(prefix, "/hidesondeactivate")),
          copyToClipboard(join(prefix, "/copytoclipboard"))
    {
    }

    // Static because the constructor's initialisers call it while the members are still being
    // made.
    static kel::String join(const char* prefix, const char* suffix)
    {
        kel::String text(prefix);
        text << suffix;
        return text;
    }

    kel::OscAddress root, open, close, openOrClose, fontSize, floating, hidesOnDeactivate, copyToClipboard;
};

const Rows& rowsOf(Window window)
{
    // The tables are built once, on the first call, which may come from any thread since the
    // language guards the initialisation of local statics. Window::none would fall through to the
    // snapshot rows, so Request returns before asking for it.
    static const Rows help("/help"), status("/status"), snapshot("/snapshot");
    return window == Window::help ? help : window == Window::status ? status : snapshot;
}

Window windowOf(const kel::OscMessage& message)
{
    const kel::OscAddressPattern& pattern = message.GetPattern();
    if (pattern.StartsWith(kel::CommonPatterns::help()))
        return Window::help;
    if (pattern.StartsWith(kel::CommonPatterns::status()))
        return Window::status;
    if (pattern.StartsWith(kel::CommonPatterns::snapshot()))
        return Window::snapshot;
    return Window::none;
}

// The OSC tags for double, float, 64-bit and 32-bit integers.
bool isNumber(char tag)
{
    return tag == 'd' || tag == 'f' || tag == 'h' || tag == 'i';
}

bool isTruthValue(char tag)
{
    return tag == 'F' || tag == 'T' || isNumber(tag);
}
} // namespace

/** What a message asks of one window: the rows it matches, with their values. */
struct MaxMspOscHelpAndStatus::Request
{
    Window window = Window::none;
    bool open = false;
    bool close = false;
    bool openOrClose = false;
    bool setFontSize = false;
    bool setFloating = false;
    bool setHidesOnDeactivate = false;
    bool copyToClipboard = false;
    float fontSize = 0.0f;
    bool floating = false;
    bool hidesOnDeactivate = false;
    kel::String separator;

    explicit Request(const kel::OscMessage& message) : window(windowOf(message))
    {
        if (window == Window::none)
            return;
        const Rows& rows = rowsOf(window);
        const unsigned long count = message.GetNumArguments();
        // Stays 0 unless there is exactly one argument, so the type tests below fail for none or
        // several.
        const char tag = count == 1 ? message.GetArgument(0).GetTypeTag() : 0;
        if (count == 0)
        {
            // One pattern may match several rows, so each flag is set independently. With both
            // open and close set, carryOut shows the window and then closes it.
            open = message.PatternMatches(rows.root) || message.PatternMatches(rows.open);
            close = message.PatternMatches(rows.close);
            openOrClose = message.PatternMatches(rows.openOrClose);
        }
        if (count == 1 && isNumber(tag) && message.PatternMatches(rows.fontSize))
        {
            setFontSize = true;
            fontSize = static_cast<float>(message.GetArgument(0).GetDoubleValue());
        }
        if (count == 1 && isTruthValue(tag))
        {
            setFloating = message.PatternMatches(rows.floating);
            setHidesOnDeactivate = message.PatternMatches(rows.hidesOnDeactivate);
            // Both values are filled whichever row matched; the two set flags above decide which
            // of them carryOut reads.
            floating = hidesOnDeactivate = message.GetArgument(0).GetBooleanValue();
        }
        // Without an argument the separator is a new line; a single string argument replaces it.
        // An argument of another type leaves the row unmatched.
        if (window == Window::status && (count == 0 || tag == 's') && message.PatternMatches(rows.copyToClipboard))
        {
            copyToClipboard = true;
            separator = count == 0 ? kel::String::NewLine() : message.GetArgument(0).GetStringValue();
        }
    }

    bool IsEmpty() const noexcept
    {
        return !(open || close || openOrClose || setFontSize || setFloating || setHidesOnDeactivate || copyToClipboard);
    }
};

MaxMspOscHelpAndStatus::MaxMspOscHelpAndStatus(kel::OscInterface& inspectedInterface,
                                               widgets::OscSnapshotRows::Send send)
    : inspected(inspectedInterface), helpWindow(inspected), statusWindow(inspected), snapshotWindow(inspected)
{
    snapshotWindow.GetContent().GetRows().SetSend(std::move(send));
}

MaxMspOscHelpAndStatus::~MaxMspOscHelpAndStatus()
{
    // The caller is declared before the windows and so destroyed after them. Work still posted
    // captures this object, and without the cancel it could reach windows already gone.
    caller.Cancel();
}

void MaxMspOscHelpAndStatus::OpenStatusWinwdow()
{
    statusWindow.SetVisibleAndToFront();
}

bool MaxMspOscHelpAndStatus::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag&)
{
    Request request(message);
    if (request.IsEmpty())
        return false;
    if (MessageThreadCaller::IsMessageThread())
    {
        carryOut(request);
        return true;
    }
    // The message is captured by copy because the caller's reference may have ended by the time
    // the work runs; it is needed only to report a failure.
    caller.CallOrPost([this, request = std::move(request), message] {
        try
        {
            carryOut(request);
        }
        catch (std::exception& e)
        {
            inspected.handleException(e, message, kel::MaxConsoleNotifier::Notification::error);
        }
    });
    return true;
}

bool MaxMspOscHelpAndStatus::Takes(const kel::OscMessage& message)
{
    return !Request(message).IsEmpty();
}

void MaxMspOscHelpAndStatus::carryOut(const Request& request)
{
    // The windows are of three unrelated types, so each is cast to the shared base to give the
    // conditional one type.
    DocumentWindow& window = request.window == Window::help     ? static_cast<DocumentWindow&>(helpWindow)
                             : request.window == Window::status ? static_cast<DocumentWindow&>(statusWindow)
                                                                : static_cast<DocumentWindow&>(snapshotWindow);
    if (request.open)
        window.SetVisibleAndToFront();
    if (request.close)
        window.Close();
    if (request.openOrClose)
    {
        // Visibility is read when the request is carried out, not when the message arrived, so two
        // posted toggles in a row undo each other.
        if (window.isVisible())
            window.Close();
        else
            window.SetVisibleAndToFront();
    }
    if (request.setFontSize)
    {
        if (request.window == Window::help)
            helpWindow.GetContent().SetFontSize(request.fontSize);
        else if (request.window == Window::status)
            statusWindow.GetContent().SetFontSize(request.fontSize);
        else
            snapshotWindow.GetContent().SetFontSize(request.fontSize);
    }
    if (request.setFloating)
        window.SetFloating(request.floating);
    if (request.setHidesOnDeactivate)
    {
        window.SetHidesOnDeactivate(request.hidesOnDeactivate);
        // A window that Close took off the desktop has no peer; then only the flag stored above
        // changes.
        if (auto* peer = window.getPeer(); NativeWindow::HasWindow(peer))
            NativeWindow::SetHidesOnDeactivate(*peer, request.hidesOnDeactivate);
    }
    if (request.copyToClipboard)
        inspected.GetLockedStateAsOscBundle().CopyToClipboard(request.separator);
}
} // namespace olma
