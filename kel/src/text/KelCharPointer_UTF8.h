#pragma once

namespace kel
{
/**
    A non-owning pointer into UTF-8 text, read one code point at a time.

    Decoding never validates: a stray continuation byte reads as its low 7 bits, and a
    sequence cut short by a non-continuation byte ends early without consuming that byte.
*/
class CharPointer_UTF8
{
public:
    using CharType = char;

    explicit CharPointer_UTF8(const char* text) noexcept : data(text) {}

    const char* GetAddress() const noexcept { return data; }

    /** Reads the character at the pointer without moving. */
    unsigned int operator*() const noexcept
    {
        const char* p = data;
        return ReadAndAdvance(p);
    }

    /** Reads the character at the pointer and moves past it. */
    unsigned int GetAndAdvance() noexcept { return ReadAndAdvance(data); }

    /** Moves past one character. */
    CharPointer_UTF8& operator++() noexcept
    {
        ReadAndAdvance(data);
        return *this;
    }

    bool IsEmpty() const noexcept { return *data == 0; }

    bool operator==(const CharPointer_UTF8& other) const noexcept { return data == other.data; }
    bool operator!=(const CharPointer_UTF8& other) const noexcept { return data != other.data; }

    /** Compares at most maxChars code points: -1, 0 or 1. */
    int CompareUpTo(CharPointer_UTF8 other, int maxChars) const noexcept;

    /** The decoding rule shared by every walk over UTF-8 text. */
    static unsigned int ReadAndAdvance(const char*& p) noexcept;

private:
    const char* data;
};
} // namespace kel
