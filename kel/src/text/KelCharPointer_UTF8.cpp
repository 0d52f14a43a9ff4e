/*
 * Decodes UTF-8 one code point at a time and compares two texts by the decoded values, not by
 * their bytes.
 */
#include "text/KelCharPointer_UTF8.h"

namespace kel
{
unsigned int CharPointer_UTF8::ReadAndAdvance(const char*& p) noexcept
{
    const auto lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80)
        return lead;
    if (lead < 0xC0)
        return lead & 0x7Fu;

    unsigned int value;
    int extra;
    if (lead < 0xE0)
    {
        // Bit 5 is clear in these lead bytes, so the mask leaves the payload: C3 A9 gives 3, then
        // 3 * 64 + 0x29 = 0xE9.
        value = lead & 0x3Fu;
        extra = 1;
    }
    else if (lead < 0xF0)
    {
        value = lead & 0x1Fu;
        extra = 2;
    }
    else
    {
        value = lead & 0x0Fu;
        extra = 3;
    }

    for (; extra > 0; --extra)
    {
        const auto next = static_cast<unsigned char>(*p);
        // A NUL is no continuation byte either, so a sequence cut off by the terminator ends with
        // p still on it.
        if ((next & 0xC0u) != 0x80u)
            break;
        value = (value << 6) | (next & 0x3Fu);
        ++p;
    }
    return value;
}

int CharPointer_UTF8::CompareUpTo(CharPointer_UTF8 other, int maxChars) const noexcept
{
    const char* a = data;
    const char* b = other.data;
    for (int i = 0; i < maxChars; ++i)
    {
        const unsigned int ca = ReadAndAdvance(a);
        const unsigned int cb = ReadAndAdvance(b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both texts read as 0 here; going on would read past their terminators.
        if (ca == 0)
            return 0;
    }
    return 0;
}
} // namespace kel
