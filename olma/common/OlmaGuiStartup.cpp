#include "common/OlmaGuiStartup.h"

#include "common/OlmaDefaultLookAndFeel.h"
#include "common/OlmaGuiFunctions.h"
#include "common/OlmaXDisplay.h"
#include "common/OlmaXErrorHandler.h"
#include "utils/KelSystemClipboard.h"

#include <cstdlib>

namespace juce
{
// JUCE's own, used by its plug-in wrappers to serve hosts that run the main loop themselves.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace olma
{
namespace
{
/** At most this many rounds a turn, so that work which keeps posting work cannot hold the loop. */
constexpr int maximumRoundsPerTurn = 64;

/** At the process's end JUCE's own threads (its timer thread) must stop before its static
    objects go: JUCE is shut down then, when the process ends on the message thread. */
void shutDownAtExit()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        juce::shutdownJuce_GUI();
}

/** Holds nothing: put on JUCE's list of what it deletes at shutdown, it has that list made. */
class ShutdownListAnchor : public juce::DeletedAtShutdown
{
};

/** JUCE's clipboard lives on the message thread: texts copied elsewhere are posted to it.
    Without a display the text stays in the process's own clipboard. */
void copyToJuceClipboard(const kel::String& text)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || !XDisplay::MayConnect())
        return;
    if (messageManager->isThisTheMessageThread())
        CopyTextToClipboard(text);
    else
        juce::MessageManager::callAsync([text] { CopyTextToClipboard(text); });
}
} // namespace

void InitializeGui()
{
    juce::initialiseJuce_GUI();

    static const bool initialised = [] {
        XErrorHandler::Install();
        kel::SystemClipboard::SetForwarder(copyToJuceClipboard);
        // JUCE's list of what it deletes at shutdown is a function's static object, destroyed
        // at exit in the reverse order of making: made before the handler is registered, it
        // is still there when the handler runs (the desktop, which would make it, may come
        // later, once a display is named).
        new ShutdownListAnchor();
        std::atexit(shutDownAtExit);
        return true;
    }();
    (void) initialised;
    // The default look-and-feel is the desktop's, which JUCE makes with its window system:
    // set once a display is named (message thread only).
    static bool lookAndFeelSet = false;
    if (!lookAndFeelSet && XDisplay::MayConnect())
    {
        // Never deleted: components may use it until the process ends.
        static auto* lookAndFeel = new DefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel);
        lookAndFeelSet = true;
    }
}

void DispatchPendingGuiEvents()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || !messageManager->isThisTheMessageThread())
        return;
    for (int round = 0; round < maximumRoundsPerTurn; ++round)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            break;
    XDisplay::DispatchQueuedEvents();
}
} // namespace olma
