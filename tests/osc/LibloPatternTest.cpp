#include "osc/KelOscAddressPattern.h"

#include <gtest/gtest.h>

#include <lo/lo_lowlevel.h>

#include <string>

using kel::OscAddressPattern;
using kel::String;

// One pattern word against one word, here and in liblo. A row with a reason is a known
// difference: the two must disagree there, and agree everywhere else.
TEST(LibloPatternMatch, OneWordCasesAgreeButForTheKnownDifferences)
{
    struct Case
    {
        const char* pattern;
        const char* word;
        const char* difference;
    };
    const std::string thirtyChars = std::string(29, 'a') + "b";
    const Case cases[] = {
        {"*", "", nullptr},
        {"*", "abc", nullptr},
        {"a*", "a", nullptr},
        {"a*", "abc", nullptr},
        {"a*c", "ac", nullptr},
        {"a*c", "abbc", nullptr},
        {"a*c", "abcd", nullptr},
        {"*b", "ab", nullptr},
        {"x*y*z", "xyyz", nullptr},
        {"*a*a*a*a*a*a*a*a*b", thirtyChars.c_str(), nullptr},
        {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", nullptr},
        {"?", "", nullptr},
        {"?", "a", nullptr},
        {"a?c", "abc", nullptr},
        {"a?", "a", nullptr},
        {"??", "a", nullptr},
        {"*?", "a", nullptr},
        {"*?", "", nullptr},
        {"[abc]", "b", nullptr},
        {"[abc]", "d", nullptr},
        {"[!abc]", "d", nullptr},
        {"[!abc]", "a", nullptr},
        {"[a-c]", "b", nullptr},
        {"[a-c]", "d", nullptr},
        {"a[b-d]e", "ace", nullptr},
        {"[!a-c]", "b", nullptr},
        {"x[!a-c]", "xd", nullptr},
        {"[c-a]", "c", nullptr},
        {"[c-a]", "a", nullptr},
        {"[c-a]", "b", nullptr},
        {"[e-a]", "c", nullptr},
        {"[-]", "-", nullptr},
        {"[a-]", "-", nullptr},
        {"[!-]", "-", nullptr},
        {"[!-]", "a", nullptr},
        {"[!]", "a", nullptr},
        {"[a!]", "!", nullptr},
        {"[!!]", "!", nullptr},
        {"[abc", "a", nullptr},
        {"a]", "a]", nullptr},
        {"a}", "a}", nullptr},
        {"{foo,bar}", "foo", nullptr},
        {"{foo,bar}", "bar", nullptr},
        {"{foo,bar}", "fo", nullptr},
        {"{,x}", "x", nullptr},
        {"{a,ab}c", "abc", nullptr},
        {"{a,b}*", "bcd", nullptr},
        {"*{x,y}z", "ayz", nullptr},
        {"[a-c]*[x-z]", "bqqy", nullptr},
        {"{a*,b}", "a*", nullptr},
        {"{}x", "x", nullptr},
        {"a*{,x}", "a", nullptr},
        {"a*[]", "a", nullptr},
        {"[0-9]", "5", nullptr},
        {"{1,5,9}", "5", nullptr},
        {"{1,5,9}", "6", nullptr},
        // Known differences.
        {"?", "25", "index rule: '?' matches any number"},
        {"[1-16]", "12", "index rule: a range of numbers of several digits"},
        {"[2]", "02", "index rule: numbers compare by value"},
        {"a**", "a", "'*' reached at the end of the text with more pattern after it matches nothing"},
        {"[a-]", "a", "'-' before ']' is literal and keeps the member before it"},
        {"[-a]", "a", "'-' first in a set matches nothing"},
        {"[-a]", "-", "'-' first in a set matches nothing"},
        {"x[]y", "xy", "an empty set consumes nothing"},
        {"[]", "", "an empty set consumes nothing"},
        {"{,x}", "", "an empty alternative matches the empty word"},
        {"{}", "", "an empty alternative matches the empty word"},
        {"{ab,a}b", "ab", "string sets backtrack over their alternatives"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' word '" + c.word + "'");
        const bool ours = OscAddressPattern::matchOscPattern(String(c.pattern), String(c.word));
        const bool liblo = lo_pattern_match(c.word, c.pattern) != 0;
        if (c.difference == nullptr)
            EXPECT_EQ(ours, liblo);
        else
            EXPECT_NE(ours, liblo) << c.difference;
    }
}
