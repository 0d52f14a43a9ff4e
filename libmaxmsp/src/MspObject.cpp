/*
 * Turns exceptions into console lines by two routes: a failure while handling a message goes to
 * the notifier's console listeners, a configuration failure to the host's bug channel.
 */
#include "MspObject.h"

namespace maxmsp
{
void ReportMessageException(const kel::MaxConsoleNotifier& notifier, const std::exception& e,
                            const kel::OscMessage& message, kel::MaxConsoleNotifier::Notification kind)
{
    kel::String text("when processing ");
    text << message.QuotedForErrors();
    const kel::String reason(kel::ErrorText::Reason(kel::String(e.what())));
    if (reason.IsNotEmpty())
        text << ". Reason: " << reason;
    notifier.Send(kind, text);
}

void PostConfigurationException(t_object* object) noexcept
{
    try
    {
        try
        {
            // Rethrows the exception the caller is handling, to sort it by type; with none being
            // handled, this would terminate the process.
            throw;
        }
        catch (const kel::Exception& e)
        {
            Console::postBug(object, kel::String("exception : ") << e.what());
        }
        catch (const std::bad_alloc& e)
        {
            Console::postBug(object, kel::String("out of memory : ") << e.what());
        }
        catch (...)
        {
            Console::postBug(object, "unknown exception");
        }
    }
    catch (...)
    {
        // The line could not be made (out of memory): lost.
    }
}
} // namespace maxmsp
