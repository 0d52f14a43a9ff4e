#include "common/KelConsoleLog.h"

#include "common/KelAnsiCode.h"

#include <cstdio>
#include <syslog.h>

namespace kel
{
int32_t ConsoleLog::type = 0;

namespace
{
void writeTo(FILE* stream, const String& text)
{
    std::fwrite(text.GetChars(), 1, text.GetLength(), stream);
    if (!text.EndsWith('\n'))
        std::fputc('\n', stream);
    std::fflush(stream);
}
} // namespace

void ConsoleLog::Print(const String& text) noexcept
{
    switch (type)
    {
        case 0:
            openlog("kel", LOG_PID | LOG_CONS | LOG_NDELAY | LOG_PERROR, LOG_USER);
            setlogmask(LOG_UPTO(LOG_NOTICE));
            syslog(LOG_NOTICE, "%s", text.GetChars());
            closelog();
            break;
        case 1:
            writeTo(stderr, reformatIfException(text));
            break;
        case 2:
            writeTo(stdout, text);
            break;
        default:
            break;
    }
}

String ConsoleLog::reformatIfException(const String& text)
{
    static const std::string start = "Exception occurred in [";
    if (text.GetStdString().compare(0, start.size(), start) != 0)
        return text;

    const String marker("] :");
    const String head = text.UpToFirstOccurrenceOf(marker, true, Case::Sensitive);
    if (head.IsEmpty())
        return text;
    String tail = text.FromFirstOccurrenceOf(marker, false, Case::Sensitive);
    tail.RemoveLeadingSpaces();

    String result = AnsiCode::InRed(head, false);
    result << "\n" << tail;
    return result;
}
} // namespace kel
