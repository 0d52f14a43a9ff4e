#include "common/KelConsoleLog.h"

#include "common/KelAnsiCode.h"
#include "common/KelLogHandOff.h"

#include <cstdio>
#include <syslog.h>

namespace kel
{
int32_t ConsoleLog::type = 0;

namespace
{
/** The lines of the message this thread handles (ConsoleLog::MessageLines). */
struct MessageCount
{
    bool counting = false;
    /** Whether maximumLinesPerMessage left a line out. */
    bool capped = false;
    long written = 0;
    unsigned long long leftOut = 0;
};
thread_local MessageCount message;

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
    if (takeLine())
        emit(text);
}

bool ConsoleLog::takeLine() noexcept
{
    if (!message.counting)
        return true;
    if (message.written >= maximumLinesPerMessage)
    {
        message.capped = true;
        ++message.leftOut;
        return false;
    }
    ++message.written;
    return true;
}

void ConsoleLog::giveBackLine() noexcept
{
    if (message.counting)
        --message.written;
}

void ConsoleLog::emit(const String& text) noexcept
{
    LogHandOff* const handOff = LogHandOff::OfThisThread();
    if (handOff == nullptr)
    {
        write(text);
        return;
    }
    if (handOff->HandOver(text))
        return;
    if (message.counting)
    {
        --message.written;
        ++message.leftOut;
    }
    else
        handOff->CountLeftOut(1);
}

String ConsoleLog::LeftOutLine(unsigned long long count, bool capped)
{
    String line = String(count) << (count == 1 ? " more log line for one message was left out"
                                               : " more log lines for one message were left out");
    if (capped)
        return line << " (at most " << String(maximumLinesPerMessage) << " are written)";
    return line << " (no room to hand them over)";
}

ConsoleLog::MessageLines::MessageLines() noexcept
    : savedCounting(message.counting), savedCapped(message.capped), savedWritten(message.written),
      savedLeftOut(message.leftOut)
{
    message = MessageCount{true, false, 0, 0};
}

ConsoleLog::MessageLines::~MessageLines()
{
    const unsigned long long leftOut = message.leftOut;
    const bool capped = message.capped;
    message = MessageCount{savedCounting, savedCapped, savedWritten, savedLeftOut};
    if (leftOut == 0)
        return;
    if (LogHandOff* const handOff = LogHandOff::OfThisThread())
        handOff->HandOverLeftOut(leftOut, capped);
    else
    {
        try
        {
            // Without a hand-off only the bound leaves lines out.
            write(LeftOutLine(leftOut, true));
        }
        catch (...)
        {
        }
    }
}

void ConsoleLog::write(const String& text) noexcept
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
