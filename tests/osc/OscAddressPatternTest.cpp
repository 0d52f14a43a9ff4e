#include "OscTestSupport.h"

#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscPatternMatcherImpl.h"
#include "osc/KelOscSnapshotRequest.h"
#include "osc/KelPatternMathingWithIndices.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using kel::OscAddress;
using kel::OscAddressPattern;
using kel::String;
using osc_test::ExpectAddressError;
using osc_test::WordsOf;

namespace
{
using Words = std::vector<std::string>;

bool matches(const char* patternWord, const char* word)
{
    return OscAddressPattern::matchOscPattern(String(patternWord), String(word));
}

//==============================================================================
// The matcher as a plain backtracking search, straight from its rules: exponential, so only
// for short words, and the reference the position-set matcher must agree with.
bool refMatch(const char* p, const char* pe, const char* t, const char* te);

bool refStar(const char* p, const char* pe, const char* t, const char* te)
{
    if (p == pe)
        return true;
    for (; t != te; ++t)
        if (refMatch(p, pe, t, te))
            return true;
    return false;
}

bool refCharSet(const char* p, const char* pe, const char* t, const char* te)
{
    std::vector<char> set;
    bool negated = false;
    while (p != pe)
    {
        const char c = *p++;
        if (c == ']')
        {
            if (set.empty())
                return refMatch(p, pe, t, te);
            if (t == te)
                return false;
            bool in = false;
            for (char m : set)
                in = in || m == *t;
            if (negated)
                return !in && refMatch(p, pe, t + 1, te);
            for (char m : set)
                if (m == *t && refMatch(p, pe, t + 1, te))
                    return true;
            return false;
        }
        if (c == '!' && set.empty() && !negated)
        {
            negated = true;
        }
        else if (c == '-')
        {
            if (t == te || p == pe)
                return false;
            const char next = *p;
            if (next == ',' || next == '{' || next == '}')
                return false;
            if (next == ']')
                set.push_back('-');
            else if (set.empty())
                return false;
            else
                for (int x = set.back() + 1; x <= next; ++x)
                    set.push_back(static_cast<char>(x));
        }
        else
        {
            set.push_back(c);
        }
    }
    return false;
}

bool refStringSet(const char* p, const char* pe, const char* t, const char* te)
{
    std::vector<std::string> alternatives(1);
    while (p != pe && *p != '}')
    {
        if (*p == ',')
            alternatives.emplace_back();
        else
            alternatives.back().push_back(*p);
        ++p;
    }
    if (p == pe)
        return false;
    ++p;
    for (const auto& a : alternatives)
        if (static_cast<size_t>(te - t) >= a.size() && std::string(t, a.size()) == a
            && refMatch(p, pe, t + a.size(), te))
            return true;
    return false;
}

bool refMatch(const char* p, const char* pe, const char* t, const char* te)
{
    if (p == pe)
        return t == te;
    const char c = *p++;
    switch (c)
    {
    case '*': return refStar(p, pe, t, te);
    case '?': return t != te && refMatch(p, pe, t + 1, te);
    case '[': return refCharSet(p, pe, t, te);
    case '{': return refStringSet(p, pe, t, te);
    default: return t != te && *t == c && refMatch(p, pe, t + 1, te);
    }
}

bool wildcardMatch(const std::string& pattern, const std::string& text)
{
    const char* p = pattern.c_str();
    const char* t = text.c_str();
    return kel::OscPatternMatcherImpl::match(kel::CharPointer_UTF8(p), kel::CharPointer_UTF8(p + pattern.size()),
                                             kel::CharPointer_UTF8(t), kel::CharPointer_UTF8(t + text.size()));
}

} // namespace

//==============================================================================
TEST(OscAddressPattern, BuildsWordsTextAndWildcardFlag)
{
    struct Case
    {
        const char* text;
        Words words;
        const char* stored;
        bool wildcards;
    };
    const Case cases[] = {
        {"/", {}, "/", false},
        {"/a/b/", {"a", "b", ""}, "/a/b", false},
        {"/a*", {"a*"}, "/a*", true},
        {"/a?", {"a?"}, "/a?", true},
        {"/x{a,b}/y", {"x{a,b}", "y"}, "/x{a,b}/y", true},
        {"/x[1-3]", {"x[1-3]"}, "/x[1-3]", true},
        {"/a-b", {"a-b"}, "/a-b", false},
        {"/a!b", {"a!b"}, "/a!b", false},
        {"/]a[", {"]a["}, "/]a[", true},
        // The first byte is never a word's, yet a wildcard there counts.
        {"?", {""}, "?", true},
        {"*a/b", {"a", "b"}, "*a/b", true},
        {"#a/b", {"a", "b"}, "#a/b", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const OscAddressPattern pattern(c.text);
        EXPECT_EQ(WordsOf(pattern), c.words);
        EXPECT_EQ(pattern.GetText(), c.stored);
        EXPECT_EQ(pattern.HasWildcards(), c.wildcards);
        EXPECT_EQ(pattern, OscAddressPattern(String(c.text)));
    }

    // From an address: same words and hash, never wildcards.
    const OscAddress address("/a/b/");
    const OscAddressPattern fromAddress(address);
    EXPECT_EQ(WordsOf(fromAddress), (Words{"a", "b", ""}));
    EXPECT_EQ(fromAddress.GetTextHash(), address.GetTextHash());
    EXPECT_FALSE(fromAddress.HasWildcards());
    EXPECT_EQ(fromAddress, OscAddressPattern("/a/b"));
    EXPECT_NE(fromAddress, OscAddressPattern("/a/c"));

    // A moved-from pattern is the empty pattern.
    OscAddressPattern moved("/a/*");
    const OscAddressPattern taken(std::move(moved));
    EXPECT_EQ(taken.GetText(), "/a/*");
    EXPECT_EQ(moved, OscAddressPattern(""));
    EXPECT_EQ(moved.GetNumComponents(), 0u);
    EXPECT_FALSE(moved.HasWildcards());
}

TEST(OscAddressPattern, RefusesBadCharactersAndBrackets)
{
    const std::string error = "OSC format error: ";
    const std::string refused = " not allowed in address pattern ";
    ExpectAddressError([] { OscAddressPattern p("/a b"); }, error + "Character \" \"" + refused + "\"/a b\"", 98);
    ExpectAddressError([] { OscAddressPattern p("/a#b"); }, error + "Character \"#\"" + refused + "\"/a#b\"", 98);
    ExpectAddressError([] { OscAddressPattern p("/\xc3\xa9"); },
                error + "Character \"\\xc3\"" + refused + "\"/\xc3\xa9\"", 98);
    ExpectAddressError([] { OscAddressPattern p("/a\xa9*"); }, error + "Character \"\\xa9\"" + refused + "\"/a\xa9*\"", 98);
    ExpectAddressError([] { OscAddressPattern p("/[a\x80]"); },
                error + "Character \"\\x80\"" + refused + "\"/[a\x80]\"", 98);
    ExpectAddressError([] { OscAddressPattern p("/x[1-3"); }, error + "missing ']'", 127);
    ExpectAddressError([] { OscAddressPattern p("/x1]"); }, error + "missing '['", 131);
    ExpectAddressError([] { OscAddressPattern p("/x{a"); }, error + "missing '}'", 135);
    ExpectAddressError([] { OscAddressPattern p("/xa}"); }, error + "missing '{'", 139);
    ExpectAddressError([] { OscAddressPattern p("/a,b"); }, error + "anormal ','", 145);
    ExpectAddressError([] { OscAddressPattern p("/[1-2-3]"); }, error + "too many '-'", 152);
    ExpectAddressError([] { OscAddressPattern p("/[a,b]"); }, error + "use curly brackets for ',' separator", 156);
    ExpectAddressError([] { OscAddressPattern p("/{a-b}"); }, error + "use square brackets for '-' separator", 163);
    // Within a word the character rule comes first, wherever the refused character stands.
    ExpectAddressError([] { OscAddressPattern p("/a[b#"); }, error + "Character \"#\"" + refused + "\"/a[b#\"", 98);
    // Word by word: the bracket error of the first word comes before a character of the second.
    ExpectAddressError([] { OscAddressPattern p("/a[/b c"); }, error + "missing ']'", 127);
    // Rules hold per word, not across the text.
    EXPECT_NO_THROW(OscAddressPattern("/a-b/[c]"));
    EXPECT_NO_THROW(OscAddressPattern("/{a,b}/c-d"));
    ExpectAddressError([] { OscAddressPattern p("/{a,[b]}"); }, error + "use curly brackets for ',' separator", 156);
}

//==============================================================================
TEST(OscAddressPattern, MatchesOneWord)
{
    struct Case
    {
        const char* pattern;
        const char* word;
        bool expected;
    };
    const Case cases[] = {
        {"*", "", true},           {"*", "abc", true},        {"a*", "a", true},         {"a*", "abc", true},
        {"a*c", "ac", true},       {"a*c", "abbc", true},     {"a*c", "abcd", false},    {"?", "", false},
        {"a?c", "abc", true},      {"a?c", "ac", false},      {"?", "25", true},         {"[abc]", "b", true},
        {"[abc]", "d", false},     {"[!abc]", "d", true},     {"[!abc]", "a", false},    {"[a-c]", "b", true},
        {"[a-c]", "d", false},     {"[c-a]", "c", true},      {"[c-a]", "a", true},      {"[c-a]", "b", false},
        {"[-]", "-", true},        {"[a-]", "a", true},       {"[a-]", "-", true},       {"[-a]", "a", false},
        {"[-a]", "-", false},      {"[abc", "a", false},      {"x[]y", "xy", true},      {"[!]", "", true},
        {"{foo,bar}", "foo", true}, {"{foo,bar}", "bar", true}, {"{foo,bar}", "fo", false},
        {"{foo,bar}", "foobar", false},
        {"{,x}", "", true},        {"{,x}", "x", true},       {"{a,ab}c", "abc", true},  {"{ab,a}b", "ab", true},
        {"{}", "", true},          {"{a*}", "a*", true},      {"{a*}", "ab", false},     {"a**", "a", false},
        {"a**", "ab", true},       {"a*{,x}", "a", false},    {"a*[]", "a", false},      {"]a[", "]a[", false},
        {"*!", "x!", true},        {"ab", "ab", true},        {"ab", "abc", false},      {"", "", true},
        // The index rule.
        {"[1-16]", "12", true},    {"[1-16]", "17", false},   {"[16-1]", "5", false},    {"[2]", "2", true},
        {"[2]", "02", true},       {"{1,5,9}", "5", true},    {"{1,5,9}", "6", false},   {"{1,,5}", "5", true},
        {"{,5}", "5", true},       {"1*", "25", true},        {"x?", "7", true},         {"3", "[1-4]", true},
        {"12", "{1,12}", true},    {"[a-c]", "12", false},    {"{5,}", "5", true},      {"{5,}", "5,", false},
        {"[2]", "99999999999", false}, {"[0]", "99999999999", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.word);
        EXPECT_EQ(matches(c.pattern, c.word), c.expected);
    }
}

TEST(OscAddressPattern, IndexRuleDecidesOnlyForNumbersItUnderstands)
{
    struct Case
    {
        const char* word;
        int index;
        bool decided;
        bool result;
    };
    const Case cases[] = {
        {"a*", 3, true, true},     {"[1-4]", 4, true, true},   {"[1-4]", 5, true, false}, {"[a-4]", 1, false, false},
        {"[7]", 7, true, true},    {"[x]", 7, false, false},   {"{7}", 7, true, true},    {"{x}", 7, false, false},
        {"{1,x}", 1, false, false}, {"{3,,4}", 4, true, true}, {"{3,}", 3, false, false}, {"[1-4", 2, false, false},
        {"x[1-4]", 2, false, false}, {"[]", 0, false, false},  {"{}", 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word);
        bool result = !c.result;
        EXPECT_EQ(kel::PatternMathingWithIndices::matchOscPattern(result, c.index, String(c.word)), c.decided);
        if (c.decided)
        {
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST(OscPatternMatcherImpl, AgreesWithTheBacktrackingSearch)
{
    // Every short pattern over a small alphabet against short words, from a fixed seed.
    const std::string patternAlphabet = "ab-!*?[]{},";
    const std::string wordAlphabet = "ab-!,";
    std::mt19937 random(12345);
    int numMatches = 0;
    for (int n = 0; n < 200000; ++n)
    {
        std::string pattern(random() % 8, ' ');
        for (auto& c : pattern)
            c = patternAlphabet[random() % patternAlphabet.size()];
        std::string word(random() % 6, ' ');
        for (auto& c : word)
            c = wordAlphabet[random() % wordAlphabet.size()];

        const bool expected = refMatch(pattern.data(), pattern.data() + pattern.size(), word.data(),
                                       word.data() + word.size());
        ASSERT_EQ(wildcardMatch(pattern, word), expected) << "pattern '" << pattern << "' word '" << word << "'";
        numMatches += expected;
    }
    EXPECT_GT(numMatches, 5000);

    // A word longer than the stack positions.
    const std::string longWord = std::string(700, 'a') + "b";
    EXPECT_TRUE(wildcardMatch("*a*a*b", longWord));
    EXPECT_FALSE(wildcardMatch("*a*a*c", longWord));
    EXPECT_TRUE(wildcardMatch("{a,aa}*[b]", longWord));

    // Would take longer than the test's time-out if '*' backtracked.
    const std::string manyA(400, 'a');
    EXPECT_FALSE(wildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", manyA));
    EXPECT_FALSE(wildcardMatch("{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}*b", manyA));
}

//==============================================================================
TEST(OscAddressPattern, StartsWithEndsWithAndRoutes)
{
    const OscAddressPattern dspMute("/dsp/mute");
    EXPECT_TRUE(dspMute.StartsWith(OscAddress("/dsp")));
    EXPECT_TRUE(dspMute.StartsWith(OscAddress("/dsp/mute")));
    EXPECT_FALSE(OscAddressPattern("/dsp").StartsWith(OscAddress("/dsp/mute")));
    EXPECT_FALSE(dspMute.StartsWith(OscAddress("/dsp/bypass")));
    EXPECT_TRUE(dspMute.StartsWith(OscAddress("")));
    EXPECT_TRUE(dspMute.StartsWith(OscAddress("/")));
    EXPECT_TRUE(OscAddressPattern("/").StartsWith(OscAddress("/")));
    EXPECT_FALSE(OscAddressPattern("/").StartsWith(OscAddress("/a")));
    EXPECT_TRUE(OscAddressPattern("/source/*/gain").StartsWith(OscAddress("/source/1")));
    EXPECT_FALSE(OscAddressPattern("/source/*").StartsWith(OscAddress("/source/1/gain")));
    EXPECT_TRUE(OscAddressPattern("/source/[1-16]").StartsWith(OscAddress("/source/12")));

    EXPECT_TRUE(dspMute.EndsWith(OscAddress("/mute")));
    EXPECT_FALSE(dspMute.EndsWith(OscAddress("/dsp")));
    EXPECT_TRUE(dspMute.EndsWith(OscAddress("")));
    EXPECT_FALSE(OscAddressPattern("/mute").EndsWith(OscAddress("/dsp/mute")));
    EXPECT_TRUE(OscAddressPattern("/source/{1,2}/ga?n").EndsWith(OscAddress("/2/gain")));
    EXPECT_FALSE(OscAddressPattern("/").EndsWith(OscAddress("/a")));

    EXPECT_EQ(OscAddressPattern("/source/3").NumPatternRoute(OscAddressPattern("/source/[1-4]/gain")), 2u);
    EXPECT_EQ(OscAddressPattern("/source/3/x").NumPatternRoute(OscAddressPattern("/source/4/x")), 1u);
    EXPECT_EQ(OscAddressPattern("/source/*/x").NumPatternRoute(OscAddressPattern("/source/3/y")), 0u);
    EXPECT_EQ(OscAddressPattern("/source/*/x").NumPatternRoute(OscAddressPattern("/source/3/x/z")), 3u);
    EXPECT_EQ(OscAddressPattern("/source/*/x").NumPatternRoute(OscAddressPattern("/source")), 0u);
    EXPECT_EQ(OscAddressPattern("/").NumPatternRoute(OscAddressPattern("/a/b")), 0u);
}

TEST(OscAddressPattern, TrimsAndPrepends)
{
    OscAddressPattern p("/a/b/c");
    p.TrimFirstPattern();
    EXPECT_EQ(p.GetText(), "/b/c");
    EXPECT_EQ(WordsOf(p), (Words{"b", "c"}));
    EXPECT_EQ(p, OscAddressPattern("/b/c"));

    p = OscAddressPattern("/a/b/c");
    p.TrimLastPattern();
    EXPECT_EQ(p.GetText(), "/a/b");
    EXPECT_EQ(WordsOf(p), (Words{"a", "b"}));
    EXPECT_EQ(OscAddressPattern("/a/b/c").WithLastPatternTrimmed(), OscAddressPattern("/a/b"));

    p = OscAddressPattern("/a");
    p.TrimFirstPattern();
    EXPECT_EQ(p.GetText(), "/");
    EXPECT_EQ(p.GetNumComponents(), 0u);
    p.TrimFirstPattern();
    p.TrimLastPattern();
    EXPECT_EQ(p.GetText(), "/");

    // The wildcard flag follows the dropped word.
    p = OscAddressPattern("/*/b");
    p.TrimFirstPattern();
    EXPECT_FALSE(p.HasWildcards());
    p = OscAddressPattern("/a/b?");
    p.TrimFirstPattern();
    EXPECT_TRUE(p.HasWildcards());
    p = OscAddressPattern("/a/b?");
    p.TrimLastPattern();
    EXPECT_FALSE(p.HasWildcards());
    EXPECT_EQ(OscAddressPattern("/a/b?").GetLastPattern(), "b?");
    EXPECT_EQ(OscAddressPattern("/").GetLastPattern(), "");

    // Several words trimmed in one pass leave what as many single trims leave: text, words,
    // wildcard flag, also where a trimmed word's text comes again later, after a prepend (a
    // text whose words are not where their bytes are), at a trailing '/' and past the end.
    OscAddressPattern prepended("/snapshot/message/x");
    prepended.Prepend(OscAddressPattern("/a*"));
    for (const OscAddressPattern& pattern :
         {OscAddressPattern("/snapshot/1/message/2/dsp/gain"), OscAddressPattern("/a*/b/c?/d"),
          OscAddressPattern("/ab/a/ab/a"), OscAddressPattern("/a/b/"), OscAddressPattern("/[1-3]/*"), prepended,
          OscAddressPattern("/x"), OscAddressPattern("/")})
        for (unsigned long count = 0; count <= pattern.GetNumComponents() + 1; ++count)
        {
            OscAddressPattern once = pattern;
            once.TrimFirstPatterns(count);
            OscAddressPattern single = pattern;
            for (unsigned long i = 0; i < count; ++i)
                single.TrimFirstPattern();
            EXPECT_EQ(once.GetText(), single.GetText()) << pattern.GetText() << " less " << count;
            EXPECT_EQ(WordsOf(once), WordsOf(single)) << pattern.GetText() << " less " << count;
            EXPECT_EQ(once.HasWildcards(), single.HasWildcards()) << pattern.GetText() << " less " << count;
            EXPECT_EQ(once, single) << pattern.GetText() << " less " << count;
        }

    p = OscAddressPattern("/b/c");
    p.Prepend(OscAddressPattern("/a"));
    EXPECT_EQ(p.GetText(), "/a/b/c");
    EXPECT_EQ(WordsOf(p), (Words{"a", "b", "c"}));
    EXPECT_EQ(p, OscAddressPattern("/a/b/c"));
    p.Prepend(OscAddressPattern("/"));
    EXPECT_EQ(p.GetText(), "/a/b/c");

    p = OscAddressPattern("/");
    p.Prepend(OscAddressPattern("/x*"));
    EXPECT_EQ(p.GetText(), "/x*");
    EXPECT_TRUE(p.HasWildcards());
    p.Prepend(OscAddress("/s/1"));
    EXPECT_EQ(WordsOf(p), (Words{"s", "1", "x*"}));
    EXPECT_TRUE(p.HasWildcards());

    p = OscAddressPattern("/");
    p.Prepend(OscAddress("/a"));
    EXPECT_EQ(p.GetText(), "/a");
    EXPECT_FALSE(p.HasWildcards());
    p = OscAddressPattern("/b");
    p.Prepend(OscAddressPattern("/[ab]"));
    EXPECT_TRUE(p.HasWildcards());
    EXPECT_EQ(p.GetLastPattern(), "b");
}

TEST(OscSnapshotRequest, NumbersAreReadAsWrittenUpToTheirBound)
{
    struct Case
    {
        const char* word;
        unsigned long long maximum;
        bool read;
        unsigned long long value;
    };
    const Case cases[] = {
        {"0", UINT32_MAX, true, 0},
        {"7", UINT32_MAX, true, 7},
        {"4294967295", UINT32_MAX, true, UINT32_MAX},
        {"4294967296", UINT32_MAX, false, 0},
        {"4294967300", UINT32_MAX, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"18446744073709551620", UINT64_MAX, false, 0},
        {"99999999999999999999", UINT64_MAX, false, 0},
        {"100", 100, true, 100},
        {"101", 100, false, 0},
        {"9", 5, false, 0},
        {"007", UINT32_MAX, false, 0},
        {"", UINT32_MAX, false, 0},
        {"1a", UINT32_MAX, false, 0},
        {"-1", UINT32_MAX, false, 0},
    };
    for (const Case& c : cases)
    {
        unsigned long long value = 12345;
        EXPECT_EQ(kel::OscSnapshotRequest::NumberOf(String(c.word), c.maximum, value), c.read) << c.word;
        EXPECT_EQ(value, c.read ? c.value : 12345ull) << c.word;
    }
}
