#pragma once

#include <cstdint>

namespace kel
{
/** Case mode of every text search and comparison. Only ASCII letters are ever folded. */
enum class Case : int32_t
{
    Sensitive = 0,
    Insensitive = 1
};

/** Every operation but CompareLexicographically treats any non-zero mode as Insensitive. */
inline bool IgnoresCase(const Case& mode) noexcept
{
    return static_cast<int32_t>(mode) != 0;
}

/** ASCII-only case folding, independent of the process locale. */
namespace Ascii
{
inline char ToLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline char ToUpper(char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

inline bool IsLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

inline bool IsAlphaNumeric(char c) noexcept
{
    return IsLetter(c) || IsDigit(c);
}

/** Blank, tab, line feed, vertical tab, form feed, carriage return; never a byte >= 0x80. */
inline bool IsWhitespace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** Case-insensitive compare of two NUL-terminated texts (ASCII letters only), like strcasecmp in the C locale. */
int CompareIgnoreCase(const char* a, const char* b) noexcept;
} // namespace Ascii
} // namespace kel
