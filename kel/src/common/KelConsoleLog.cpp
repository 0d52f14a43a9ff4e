#include "common/KelConsoleLog.h"

#include "common/KelAnsiCode.h"

#include <cstdio>
#include <syslog.h>

namespace kel
{
int32_t ConsoleLog::type = 0;

namespace
{
bool endsWithNewLine(const String& text)
{
    return text.IsNotEmpty() && text[text.GetLength() - 1] == '\n';
}

void writeTo(FILE* stream, const String& text)
{
    std::fwrite(text.GetChars(), 1, text.GetLength(), stream);
    if (!endsWithNewLine(text))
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
    const std::string& s = text.GetStdString();
    if (s.compare(0, start.size(), start) != 0)
        return text;

    const auto split = s.find("] :");
    if (split == std::string::npos)
        return text;

    const std::string head = s.substr(0, split + 3);
    std::string::size_type tailStart = split + 3;
    while (tailStart < s.size() && Ascii::IsWhitespace(s[tailStart]))
        ++tailStart;

    String result = AnsiCode::InRed(String(head), false);
    result << "\n" << s.substr(tailStart);
    return result;
}
} // namespace kel
