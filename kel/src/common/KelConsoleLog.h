#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
/**
    The library's log. Destination 0 (the default) is the system log under the identifier "kel",
    echoed on standard error; 1 is standard error with exception lines reformatted; 2 is standard
    output; any other value writes nothing.

    A line is written at once, with two exceptions. Within one message at an object's inlet
    (MessageLines), only its first maximumLinesPerMessage lines are written, and one line at its
    end tells how many were left out. On a thread that hands its lines over (LogHandOff::Scope:
    the audio thread) they are not written there but copied to the hand-off, which another
    thread writes.
*/
class ConsoleLog
{
public:
    static int32_t type;
    /** Lines written for one message at an object's inlet (the console's bound for it). */
    static constexpr long maximumLinesPerMessage = 1000;

    /** Writes one text to the destination chosen by type, or hands it over, as a line of the
        message this thread handles. Never throws. */
    static void Print(const String& text) noexcept;
    /** Print of the text make() returns, made only when it is to be written (a line left out
        costs its count). Never throws: a failure to make it writes nothing. */
    template <typename Make>
    static void PrintMade(Make&& make) noexcept
    {
        if (!takeLine())
            return;
        try
        {
            emit(make());
        }
        catch (...)
        {
            giveBackLine();
        }
    }

    /**
        While it lives, the lines this thread writes belong to one message (an object's inlet
        message): beyond maximumLinesPerMessage, and those a hand-off has no room for, are left
        out, and when it ends one line says how many ("<n> more log lines for one message were
        left out (at most 1000 are written)" when the bound left lines out, "... (no room to hand
        them over)" when only the hand-off's room did). One within another begins anew and gives
        back the counts of the outer one when it ends.
    */
    class MessageLines
    {
    public:
        MessageLines() noexcept;
        ~MessageLines();
        MessageLines(const MessageLines&) = delete;
        MessageLines& operator=(const MessageLines&) = delete;

    private:
        bool savedCounting;
        bool savedCapped;
        long savedWritten;
        unsigned long long savedLeftOut;
    };

    /** The line telling that count lines of one message were left out: by the bound on lines
        when capped, else for want of the hand-off's room. */
    static String LeftOutLine(unsigned long long count, bool capped);

private:
    friend class ConsoleLogTest;
    friend class LogHandOff;
    /** Counts a line of the message: false when it is left out. */
    static bool takeLine() noexcept;
    /** A line counted by takeLine that was not written after all. */
    static void giveBackLine() noexcept;
    /** To the hand-off of this thread, or written. */
    static void emit(const String& text) noexcept;
    /** To the destination, now. */
    static void write(const String& text) noexcept;
    static String reformatIfException(const String& text);
};
} // namespace kel
