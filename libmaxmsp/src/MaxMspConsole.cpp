/*
 * Turns a processor's notification into one console line on the object: the kind picks the console
 * call, and warnings and errors may get a lead-in so that the line reads as a sentence.
 */
#include "MaxMspConsole.h"

#include "MaxConsole.h"

#include <cstring>

namespace maxmsp
{
namespace
{
bool beginsWithWhenProcessing(const kel::String& text)
{
    return std::strncmp(text.GetChars(), "when processing ", 16) == 0 && text.GetLength() >= 16;
}
} // namespace

void PostNotification(t_object* object, kel::MaxConsoleNotifier::Notification kind, const kel::String& text)
{
    using Notification = kel::MaxConsoleNotifier::Notification;
    switch (kind)
    {
    case Notification::message:
        Console::postMessage(object, text);
        break;
    case Notification::warning:
        Console::postWarning(object, beginsWithWhenProcessing(text) ? kel::String("warning occurred ") << text : text);
        break;
    case Notification::error:
        // "when processing /gain" becomes "error occurred when processing /gain", and "bad value"
        // becomes "error occurred: bad value". The unknown error already says that it occurred, so
        // it gets no lead-in.
        if (beginsWithWhenProcessing(text))
            Console::postError(object, kel::String("error occurred ") << text);
        else if (text == "unknown error occurred")
            Console::postError(object, text);
        else
            Console::postError(object, kel::String("error occurred: ") << text);
        break;
    case Notification::bug:
        Console::postBug(object, text);
        break;
    default:
        break;
    }
}
} // namespace maxmsp
