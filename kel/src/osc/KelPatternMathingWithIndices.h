#pragma once

#include "text/KelString.h"

namespace kel
{
/**
    The numeric index rule: a wildcard word against an all-digit word, so that '[1-16]' or
    '{1,5,9}' match numbers of several digits and '*' or '?' match any number.
*/
class PatternMathingWithIndices
{
public:
    /** True when the rule decides for the wildcard word and the index (the answer is then in
        result); false when it cannot decide. Reads the word in place, allocates nothing. */
    static bool matchOscPattern(bool& result, int index, const String& word) noexcept;

    /** True for a non-empty run of the bytes '0' to '9'. */
    static bool IsAllDigits(const char* begin, const char* end) noexcept;

    /** The decimal value of an all-digit run; 0 when it leaves the signed 32-bit range. */
    static int ToIndex(const char* begin, const char* end) noexcept;
};
} // namespace kel
