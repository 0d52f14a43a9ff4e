/*
 * Makes outside text fit for messages by escaping control bytes and limiting length. All forms end
 * in the same per-byte step, which either writes an escape or copies the byte. The long forms
 * first pick a cut position in the raw bytes, then escape what lies before it and add the full
 * size. The limits thus count input bytes, and the shown text can be longer.
 */
#include "text/KelErrorText.h"

namespace kel
{
namespace
{
void appendHex(String& shown, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    shown << "\\x";
    // The high half of the byte comes first: 0x1B gives '1', then 'b'.
    shown.Append(hex[c >> 4]);
    shown.Append(hex[c & 15]);
}

void appendShown(String& shown, char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    if (ErrorText::IsControlByte(c))
        appendHex(shown, c);
    else
        shown.Append(byte);
}

void appendShown(String& shown, const std::string& text, unsigned long count)
{
    // Room for one output byte per input byte; an escape takes four, so the string may still grow.
    shown.GetStdString().reserve(shown.GetLength() + count);
    for (unsigned long i = 0; i < count; ++i)
        appendShown(shown, text[i]);
}

/** The bytes up to the cut (before a UTF-8 sequence that crosses it, never inside one), shown. */
void appendCut(String& shown, const std::string& bytes, unsigned long maximum)
{
    // A continuation byte (10xxxxxx) at the cut belongs to the sequence before it (of at most 4).
    unsigned long cut = maximum;
    // With a maximum of 1000 and a two-byte sequence at 999 and 1000, byte 1000 is a continuation
    // byte, so the cut moves to 999. Three steps back reach the lead of a four-byte sequence; the
    // bound also stops the walk in a long run of stray continuation bytes.
    while (cut > maximum - 3 && (static_cast<unsigned char>(bytes[cut]) & 0xC0u) == 0x80u)
        --cut;
    appendShown(shown, bytes, cut);
}

// Compares the raw length with the limit; a text of exactly maximum bytes is shown whole, without
// a size.
String capped(const String& text, unsigned long maximum)
{
    String shown;
    if (text.GetLength() <= maximum)
    {
        appendShown(shown, text.GetStdString(), text.GetLength());
        return shown;
    }
    appendCut(shown, text.GetStdString(), maximum);
    shown << " ... (" << String(text.GetLength()) << " bytes)";
    return shown;
}
} // namespace

bool ErrorText::HasControlByte(const String& text) noexcept
{
    for (const char byte : text.GetStdString())
        if (IsControlByte(static_cast<unsigned char>(byte)))
            return true;
    return false;
}

String ErrorText::Shown(const String& text)
{
    String shown;
    appendShown(shown, text.GetStdString(), text.GetLength());
    return shown;
}

String ErrorText::Shown(char byte)
{
    String shown;
    appendShown(shown, byte);
    return shown;
}

String ErrorText::Hex(unsigned char byte)
{
    String shown;
    appendHex(shown, byte);
    return shown;
}

String ErrorText::Quoted(const String& text)
{
    if (text.GetLength() <= maximumQuotedBytes)
        return Shown(text).Quoted('"');
    // The quotes are written by hand here, so a cut text gets a pair even if it starts with a
    // quote of its own.
    String quoted("\"");
    appendCut(quoted, text.GetStdString(), maximumQuotedBytes);
    quoted << " ...\" (" << String(text.GetLength()) << " bytes)";
    return quoted;
}

String ErrorText::Quoted(const String& head, unsigned long fullSize)
{
    // The cut below inspects the byte at index maximumQuotedBytes, so head must hold at least one
    // byte more than the limit.
    if (fullSize <= maximumQuotedBytes || head.GetLength() <= maximumQuotedBytes)
        return Quoted(head);
    String quoted("\"");
    appendCut(quoted, head.GetStdString(), maximumQuotedBytes);
    quoted << " ...\" (" << String(fullSize) << " bytes)";
    return quoted;
}

String ErrorText::Capped(const String& text)
{
    return capped(text, maximumQuotedBytes);
}

String ErrorText::Reason(const String& text)
{
    return capped(text, maximumReasonBytes);
}
} // namespace kel
