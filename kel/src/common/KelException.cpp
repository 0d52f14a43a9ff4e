#include "common/KelException.h"

#include "common/KelConsoleLog.h"
#include "text/KelErrorText.h"

#include <cstdlib>

namespace kel
{
Exception::Exception(const String& m, const SourceLineInfo& l, bool withLocation, bool exitAfter) noexcept
    : message(m), location(l)
{
    handleIt(withLocation, exitAfter);
}

Exception::Exception(const std::exception& e, const SourceLineInfo& l, bool withLocation, bool exitAfter) noexcept
    : message(e.what()), location(l)
{
    handleIt(withLocation, exitAfter);
}

Exception::Exception(const Exception& e, const SourceLineInfo& l, bool withLocation, bool exitAfter) noexcept
    : message(e.message), location(l)
{
    handleIt(withLocation, exitAfter);
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return message.GetChars();
}

String Exception::MakeLogLine(const String& raw, const SourceLineInfo& location, bool withLocation)
{
    // Outside input in a message is quoted capped where it is raised; the line is capped as a
    // whole, its control bytes shown.
    const String message = ErrorText::Reason(raw);
    String text;
    if (withLocation && location.GetFile().IsNotEmpty())
    {
        text << "Exception occurred in " << location.ToString() << " : ";
        if (message.GetLength() > 200)
            text << String::NewLine();
        text << message << "\n";
    }
    else
    {
        text << "Exception occurred: " << message << "\n";
    }
    return text;
}

void Exception::handleIt(bool withLocation, bool exitAfter) noexcept
{
    // Made only when it is written: a message past its bound of lines costs a count.
    ConsoleLog::PrintMade([&] { return MakeLogLine(message, location, withLocation); });
    if (exitAfter)
        std::exit(1);
}
} // namespace kel
