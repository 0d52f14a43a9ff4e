#include "common/OlmaGuiStartup.h"

#include "common/OlmaDefaultLookAndFeel.h"
#include "common/OlmaGuiFunctions.h"
#include "common/OlmaXErrorHandler.h"
#include "utils/KelSystemClipboard.h"

namespace olma
{
namespace
{
/** JUCE's clipboard lives on the message thread: texts copied elsewhere are posted to it. */
void copyToJuceClipboard(const kel::String& text)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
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
        // Never deleted: components may use it until the process ends.
        static auto* lookAndFeel = new DefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel);
        kel::SystemClipboard::SetForwarder(copyToJuceClipboard);
        return true;
    }();
    (void) initialised;
}
} // namespace olma
