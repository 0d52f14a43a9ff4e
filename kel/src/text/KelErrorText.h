#pragma once

#include "text/KelString.h"

namespace kel
{
/**
    How outside input is shown inside error and console texts: control bytes (0x00-0x1F and 0x7F,
    tab and line feed included) as \xhh, so that a terminal or log viewer shows them instead of
    acting on them; bytes from 0x80 stay, so UTF-8 stays readable. A quoted text is also capped,
    so that one error stays a few console lines whatever the input's size.
*/
class ErrorText
{
public:
    /** Bytes of a quoted text shown before it is cut. */
    static constexpr unsigned long maximumQuotedBytes = 1000;
    /** Bytes of a reason (an exception's text, which quotes its input capped already) shown
        before it is cut: room for a few quoted texts and their words. */
    static constexpr unsigned long maximumReasonBytes = 3000;

    /** 0x00-0x1F and 0x7F: the bytes Shown writes as \xhh. */
    static bool IsControlByte(unsigned char byte) noexcept { return byte < 0x20 || byte == 0x7F; }
    /** Whether the text holds one of them. */
    static bool HasControlByte(const String& text) noexcept;

    /** The text with its control bytes as \xhh. */
    static String Shown(const String& text);
    /** One byte as Shown writes it. */
    static String Shown(char byte);
    /** Any byte as \xhh (two lower-case hexadecimal digits). */
    static String Hex(unsigned char byte);

    /** Shown, in double quotes as String::Quoted puts them (a text in quotes already keeps its
        own). A text of more than maximumQuotedBytes bytes: its first bytes up to that many (cut
        before a UTF-8 sequence, never inside one) followed by " ...", in double quotes, then
        " (" + its size in bytes + " bytes)". */
    static String Quoted(const String& text);
    /** Quoted of a text of fullSize bytes known by its first bytes: head holds all of them, or at
        least maximumQuotedBytes + 1 of them when the text is longer. */
    static String Quoted(const String& head, unsigned long fullSize);
    /** Shown, cut as Quoted cuts, without the quotes: a text of more than maximumQuotedBytes
        bytes gives its first bytes followed by " ... (" + its size in bytes + " bytes)". */
    static String Capped(const String& text);
    /** Shown; a text of more than maximumReasonBytes bytes gives its first bytes up to that many
        (cut before a UTF-8 sequence) followed by " ... (" + its size in bytes + " bytes)". */
    static String Reason(const String& text);
};
} // namespace kel
