#pragma once

#include "common/KelSourceLineInfo.h"
#include "text/KelString.h"

#include <exception>

namespace kel
{
/**
    The one exception root of the library. Constructing one writes its line to the log
    (ConsoleLog), so every failure leaves a trace even where a caller swallows it: at once, but
    within one message at an object's inlet only the first lines up to the log's bound for it,
    and on the audio thread handed over to be written by another thread. Copies do not log.
*/
class Exception : public std::exception
{
public:
    Exception(const String& message, const SourceLineInfo& location, bool withLocation, bool exitAfter) noexcept;
    /** The message is e.what(). */
    Exception(const std::exception& e, const SourceLineInfo& location, bool withLocation, bool exitAfter) noexcept;
    /** Raises a caught library exception again under a new location (logged again). */
    Exception(const Exception& e, const SourceLineInfo& location, bool withLocation, bool exitAfter) noexcept;

    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const char* what() const noexcept override;

    const String& GetMessage() const noexcept { return message; }
    const SourceLineInfo& GetLocation() const noexcept { return location; }

    /** The log line of an exception with this message and location (the message as
        ErrorText::Reason shows it). */
    static String MakeLogLine(const String& message, const SourceLineInfo& location, bool withLocation);

protected:
    void handleIt(bool withLocation, bool exitAfter) noexcept;

private:
    String message;
    SourceLineInfo location;
};
} // namespace kel
