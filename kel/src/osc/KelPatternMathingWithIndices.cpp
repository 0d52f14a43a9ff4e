/*
 * Tests a numeric index against one wildcard word. matchOscPattern tries the forms in a fixed
 * order: a '*' or '?' anywhere, then a word in square brackets, then a word in braces. Digit runs
 * go through IsAllDigits before ToIndex converts them, because ToIndex does not check its bytes.
 * The return value says whether a decision was reached; the answer itself goes into result, which
 * stays untouched when false is returned.
 */
#include "osc/KelPatternMathingWithIndices.h"

#include <climits>
#include <cstring>

namespace kel
{
bool PatternMathingWithIndices::IsAllDigits(const char* begin, const char* end) noexcept
{
    if (begin >= end)
        return false;
    for (const char* p = begin; p < end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

int PatternMathingWithIndices::ToIndex(const char* begin, const char* end) noexcept
{
    long long value = 0;
    for (const char* p = begin; p < end; ++p)
    {
        value = value * 10 + (*p - '0');
        // Checking after each digit keeps value at or below 10 * INT_MAX + 9, so the long long
        // cannot overflow however long the run is.
        if (value > INT_MAX)
            return 0;
    }
    return static_cast<int>(value);
}

bool PatternMathingWithIndices::matchOscPattern(bool& result, int index, const String& word) noexcept
{
    const char* const begin = word.GetChars();
    const char* const end = begin + word.GetLength();
    const unsigned long length = word.GetLength();

    // This test comes before the bracket forms, so "[1-*]" is a match for any index and its range
    // is never parsed.
    if (std::memchr(begin, '*', length) != nullptr || std::memchr(begin, '?', length) != nullptr)
    {
        result = true;
        return true;
    }

    if (length >= 2 && begin[0] == '[' && end[-1] == ']')
    {
        const char* const inner = begin + 1;
        const char* const innerEnd = end - 1;
        const auto* dash = static_cast<const char*>(std::memchr(inner, '-', static_cast<size_t>(innerEnd - inner)));
        if (dash != nullptr)
        {
            // The split is at the first '-': "[1-16]" gives 1 and 16, while "[1-5-9]" leaves
            // "5-9", which is not all digits, so no decision is made.
            if (IsAllDigits(inner, dash) && IsAllDigits(dash + 1, innerEnd))
            {
                // Both ends are included. A reversed range such as "[9-3]" is still decided, as no
                // match.
                result = ToIndex(inner, dash) <= index && index <= ToIndex(dash + 1, innerEnd);
                return true;
            }
        }
        else if (IsAllDigits(inner, innerEnd))
        {
            // The digits form one number, not a set of characters: "[15]" fits 15, but neither 1
            // nor 5.
            result = index == ToIndex(inner, innerEnd);
            return true;
        }
        return false;
    }

    if (length >= 2 && begin[0] == '{' && end[-1] == '}')
    {
        const char* const inner = begin + 1;
        const char* const innerEnd = end - 1;
        if (std::memchr(inner, ',', static_cast<size_t>(innerEnd - inner)) == nullptr)
        {
            if (!IsAllDigits(inner, innerEnd))
                return false;
            result = index == ToIndex(inner, innerEnd);
            return true;
        }

        // A trailing ',' makes a final empty piece, which is not a number.
        if (innerEnd[-1] == ',')
            return false;

        bool matched = false;
        const char* piece = inner;
        while (piece <= innerEnd)
        {
            const char* pieceEnd = piece;
            while (pieceEnd < innerEnd && *pieceEnd != ',')
                ++pieceEnd;
            // Empty pieces at the front or in the middle are skipped, so "{1,,5}" acts like
            // "{1,5}".
            if (pieceEnd > piece)
            {
                if (!IsAllDigits(piece, pieceEnd))
                    return false;
                // The walk goes on after a hit, because a later piece can still make the word
                // undecidable: "{5,x}" returns false even for index 5.
                matched = matched || index == ToIndex(piece, pieceEnd);
            }
            piece = pieceEnd + 1;
        }
        result = matched;
        return true;
    }

    return false;
}
} // namespace kel
