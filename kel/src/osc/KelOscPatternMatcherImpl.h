#pragma once

#include "text/KelCharPointer_UTF8.h"

#include <cstdint>

namespace kel
{
/**
    The OSC wildcard matcher of one pattern word against one word.

    '*' matches any run (never a run that starts at the end of the text when more pattern
    follows it), '?' one character, '[...]' one character of a set ('!' first negates, a
    range adds the code points above the set's last member up to its end, an empty set
    matches nothing and consumes nothing), '{a,b}' one of the literal alternatives. Every
    other character, ']', '}', ',', '!' and '-' included, is literal; there is no escape.

    The search runs over the set of text positions that the pattern read so far can reach,
    one pattern element at a time: time is bounded by pattern length times text length, and
    nothing recurses. Texts up to 511 bytes are matched without allocating.
*/
class OscPatternMatcherImpl
{
public:
    /** True when the pattern [pattern, patternEnd) matches the whole text [text, textEnd). */
    static bool match(CharPointer_UTF8 pattern, CharPointer_UTF8 patternEnd, CharPointer_UTF8 text,
                      CharPointer_UTF8 textEnd);

private:
    class PositionSet;

    enum class SetResult
    {
        fail,
        continueWithoutConsuming,
        continueConsuming
    };

    /** '*' that is not the pattern's last character: every position from the first reached one
        up to, not including, the end of the text. */
    static void matchAnyOrNoChars(const PositionSet& from, PositionSet& to, const char* text, const char* textEnd);

    /** The character set [setBegin, setEnd) (between '[' and its ']') set against the text at one
        position; hasChar is false when the text is exhausted there. */
    static SetResult matchInsideCharSet(const char* setBegin, const char* setEnd, bool hasChar,
                                        unsigned int textChar) noexcept;

    /** After a '-' inside a set: false when the match fails at once; otherwise adds the range
        (or a literal '-' before the closing ']') to the set being scanned. */
    static bool addCharRangeToSet(const char* next, const char* setEnd, bool hasChar, unsigned int textChar,
                                  bool& setIsEmpty, unsigned int& lastMember, bool& found) noexcept;

    /** The string set [setBegin, setEnd) (between '{' and its '}') from every reached position. */
    static void matchInsideStringSet(const char* setBegin, const char* setEnd, const PositionSet& from,
                                     PositionSet& to, const char* text, const char* textEnd);

    /** The end of the text after the alternative [alt, altEnd) read at t, or null when the text
        does not begin with it. */
    static const char* matchStringSet(const char* alt, const char* altEnd, const char* t,
                                      const char* textEnd) noexcept;
};
} // namespace kel
