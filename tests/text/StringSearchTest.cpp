/*
 * Checks searching, cutting and editing in kel::String. Positions are byte offsets from 0, and a
 * search that finds nothing gives -1. The other operations follow from that: cutting around a text
 * that is not found gives the empty text, and removing or replacing it leaves the text unchanged.
 * An empty pattern is never found, and this rule holds through Contains, EndsWith,
 * GetAllOccurences, trimming and Replace alike.
 */
#include "containers/KelVector.h"
#include "text/KelString.h"

#include <gtest/gtest.h>

#include <vector>

using kel::Case;
using kel::String;

namespace
{
constexpr Case S = Case::Sensitive;
constexpr Case I = Case::Insensitive;

// Copies the items into a std::vector, which GoogleTest can compare and print. The copy is
// returned by value, so it outlives the temporary kel::Vector that the callers pass in.
std::vector<unsigned long> positions(const kel::Vector<unsigned long>& v)
{
    return v.GetItems();
}
} // namespace

TEST(StringSearch, FindsBytesAndParts)
{
    struct Row
    {
        const char* text;
        const char* part;
        Case mode;
        // Signed, because -1 stands for not found.
        long long first;
        long long last;
    };
    // With case ignored "ab" is found in "xABxab" at 1 and 4, otherwise only at 4, so first and
    // last are the same. In the row with \xc3\x84 the match is at 2, as the letter before it takes
    // two bytes.
    const Row rows[] = {
        {"abc", "B", I, 1, 1},
        {"abc", "B", S, -1, -1},
        {"abc", "", S, -1, -1}, // an empty pattern is never found
        {"", "", S, -1, -1},
        {"", "a", S, -1, -1},
        {"aaa", "aa", S, 0, 1}, // the last occurrence may overlap the first
        {"a/b/c", "/", S, 1, 3},
        {"xABxab", "ab", I, 1, 4},
        {"xABxab", "ab", S, 4, 4},
        {"\xc3\x84" "BC", "bc", I, 2, 2}, // bytes above 0x7F are never folded
        {"ab", "abc", S, -1, -1},
    };
    for (const auto& row : rows)
    {
        const String text(row.text);
        EXPECT_EQ(text.IndexOfFirstOccurence(String(row.part), row.mode), row.first) << row.text << " / " << row.part;
        EXPECT_EQ(text.IndexOfLastOccurence(String(row.part), row.mode), row.last) << row.text << " / " << row.part;
    }

    EXPECT_EQ(String("a/b/c").IndexOfFirstOccurence('/', S), 1);
    EXPECT_EQ(String("a/b/c").IndexOfLastOccurence('/', S), 3);
    EXPECT_EQ(String("aBc").IndexOfFirstOccurence('b', I), 1);
    EXPECT_EQ(String("aBc").IndexOfFirstOccurence('b', S), -1);
    EXPECT_EQ(String("").IndexOfLastOccurence('a', S), -1);
    EXPECT_EQ(String("aAa").CountOccurence('A', I), 3u);
    EXPECT_EQ(String("aAa").CountOccurence('A', S), 1u);

    // Every value but 0 ignores case in the searches and counts of one byte.
    for (const Case other : {static_cast<Case>(2), static_cast<Case>(-1), static_cast<Case>(0x100)})
    {
        // The trace names the mode in a failure message. 0x100 has a low byte of 0, so it passes
        // only if the whole value is compared with Sensitive.
        SCOPED_TRACE(static_cast<int>(other));
        EXPECT_EQ(String("xBcb").IndexOfFirstOccurence('b', other), 1);
        EXPECT_EQ(String("xbcB").IndexOfLastOccurence('b', other), 3);
        EXPECT_EQ(String("aAa").CountOccurence('A', other), 3u);
        EXPECT_EQ(String("aBc").FromFirstOccurrenceOf('b', true, other).GetStdString(), "Bc");
        EXPECT_EQ(String("aBc").UpToFirstOccurrenceOf('b', false, other).GetStdString(), "a");
        EXPECT_EQ(String("xABxab").IndexOfFirstOccurence(String("ab"), other), 1);
        EXPECT_EQ(String("xABxab").GetAllOccurences(String("ab"), other).Size(), 2u);
    }
}

TEST(StringSearch, ContainsAndEndsWith)
{
    // This differs from std::string::find, which finds an empty text at position 0.
    EXPECT_FALSE(String("abc").Contains(String("")));
    EXPECT_FALSE(String("").Contains(String("")));
    EXPECT_TRUE(String("abc").Contains(String("bc")));
    // Contains takes no mode and respects case.
    EXPECT_FALSE(String("abc").Contains(String("BC")));
    EXPECT_TRUE(String("abc").Contains('c'));
    EXPECT_FALSE(String("abc").Contains('d'));

    EXPECT_TRUE(String("1a").ContainsLetter());
    // Only ASCII letters count, so neither byte of the accented letter is one.
    EXPECT_FALSE(String("1-\xc3\xa9").ContainsLetter());
    EXPECT_FALSE(String("").ContainsNonWhitespaceCharacters());
    EXPECT_FALSE(String(" \t\n\v\f\r").ContainsNonWhitespaceCharacters());
    EXPECT_TRUE(String(" \xa0").ContainsNonWhitespaceCharacters()); // 0xA0 is not white space
    // An empty text has no character outside the set, so the answer is true even for an empty set.
    EXPECT_TRUE(String("").ContainsOnly(String("")));
    EXPECT_TRUE(String("abba").ContainsOnly(String("ab")));
    EXPECT_FALSE(String("abc").ContainsOnly(String("ab")));
    // The argument is a set of single characters, not a text to find as a whole; an empty set
    // matches nothing.
    EXPECT_TRUE(String("a/b").ContainsAnyOf("*/"));
    EXPECT_FALSE(String("ab").ContainsAnyOf("*/"));
    EXPECT_FALSE(String("ab").ContainsAnyOf(""));

    EXPECT_TRUE(String("a/").EndsWith('/'));
    // The terminator behind an empty text must not be taken for its last character.
    EXPECT_FALSE(String("").EndsWith('\0'));
    EXPECT_TRUE(String("file.txt").EndsWith(String(".txt")));
    EXPECT_FALSE(String("file.txt").EndsWith(String("")));
    EXPECT_FALSE(String("").EndsWith(String("")));
    // The pattern is longer than the text, so its start, 3 - 4, would lie before the first byte.
    // The lengths have to be compared first.
    EXPECT_FALSE(String("txt").EndsWith(String(".txt")));
}

TEST(StringSearch, ListsOverlappingOccurrences)
{
    // After each hit the search moves on by one byte and not by the length of the pattern, which
    // is why position 1 is listed.
    EXPECT_EQ(positions(String("aaaa").GetAllOccurences(String("aa"), S)), (std::vector<unsigned long>{0, 1, 2}));
    EXPECT_EQ(positions(String("aAaA").GetAllOccurences(String("aa"), I)), (std::vector<unsigned long>{0, 1, 2}));
    EXPECT_EQ(positions(String("aAaA").GetAllOccurences(String("aa"), S)), (std::vector<unsigned long>{}));
    EXPECT_TRUE(String("abc").GetAllOccurences(String(""), S).IsEmpty());
}

TEST(StringExtraction, CutsAroundFoundTexts)
{
    // The slashes are at 1 and 3, so the first and the last occurrence give different cuts.
    const String path("a/b/c");
    struct Row
    {
        String result;
        const char* expected;
    };
    // The flag tells whether the found text belongs to the result: from the first slash the cut
    // starts at 1 with it and at 1 + 1 = 2 without it. SubString takes a start and an excluded
    // end, so (1, 3) gives "bc"; an end past the text is lowered to its length, and a start at or
    // behind the end gives the empty text. A quoted part keeps its marks and needs a closing one.
    const Row rows[] = {
        {path.FromFirstOccurrenceOf(String("/"), false, S), "b/c"},
        {path.FromFirstOccurrenceOf(String("/"), true, S), "/b/c"},
        {path.FromFirstOccurrenceOf('/', false, S), "b/c"},
        {path.FromFirstOccurrenceOf('/', true, S), "/b/c"},
        {path.FromLastOccurrenceOf(String("/"), false, S), "c"},
        {path.FromLastOccurrenceOf(String("/"), true, S), "/c"},
        {path.UpToFirstOccurrenceOf(String("/"), false, S), "a"},
        {path.UpToFirstOccurrenceOf(String("/"), true, S), "a/"},
        {path.UpToFirstOccurrenceOf('/', false, S), "a"},
        {path.UpToFirstOccurrenceOf('/', true, S), "a/"},
        {path.UpToLastOccurrenceOf(String("/"), false, S), "a/b"},
        {path.UpToLastOccurrenceOf(String("/"), true, S), "a/b/"},
        {String("abc").FromFirstOccurrenceOf(String("c"), false, S), ""},
        {String("aXbxc").FromFirstOccurrenceOf(String("x"), false, I), "bxc"},
        {String("aXbxc").UpToLastOccurrenceOf(String("X"), true, I), "aXbx"},
        // Nothing found: the empty text, never the whole text.
        {String("abc").FromFirstOccurrenceOf(String("/"), true, S), ""},
        {String("abc").FromFirstOccurrenceOf('/', true, S), ""},
        {String("abc").FromLastOccurrenceOf(String("/"), true, S), ""},
        {String("abc").UpToFirstOccurrenceOf(String("/"), true, S), ""},
        {String("abc").UpToLastOccurrenceOf(String("/"), true, S), ""},
        {String("abc").UpToFirstOccurrenceOf('/', true, S), ""},
        {String("abc").FromFirstOccurrenceOf(String(""), true, S), ""},
        {String("abcd").SubString(2, 100), "cd"},
        {String("abcd").SubString(4, 5), ""},
        {String("abcd").SubString(3, 2), ""},
        {String("abcd").SubString(1, 3), "bc"},
        {String("abcd").SubString(1), "bcd"},
        {String("abcd").SubString(9), ""},
        {String("x \"a b\" \"c\"").GetFirstQuotedSubString('"'), "\"a b\""},
        {String("x \"a").GetFirstQuotedSubString('"'), ""},
        {String("''").GetFirstQuotedSubString('\''), "''"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
        EXPECT_EQ(rows[i].result.GetStdString(), rows[i].expected) << "row " << i;
}

// TrimCharactersAtEnd removes at most one byte when given a character, but repeats when given a
// String: "a//" becomes "a/" in the first case, and "a////" becomes "a" in the second. Only whole
// patterns go, so "aaa" without "aa" leaves "a".
TEST(StringEditing, TrimsRemovesAndReplaces)
{
    // Applies an edit that works in place to a fresh String and returns the outcome, so such edits
    // fit in one table with the calls that return a new text. The edit is a plain function
    // pointer, so the lambdas passed in cannot capture anything.
    const auto edited = [](const char* text, void (*edit)(String&)) {
        String s(text);
        edit(s);
        return s.GetStdString();
    };
    struct Row
    {
        std::string result;
        const char* expected;
    };
    // Counts larger than the text empty it, and a text of one byte loses that byte only once when
    // first and last are removed. Replace works from left to right without overlap, so "aaa" with
    // "aa" replaced by "b" gives "ba". Going on behind the inserted text is what lets "a" replaced
    // by "aa" come to an end. In the row that gives "[abc]" the pattern is the very text being
    // changed, so Replace must not depend on it after the first change.
    const Row rows[] = {
        {String("/a/b//").TrimCharactersAtEnd('/').GetStdString(), "/a/b/"},
        {String("a//").TrimCharactersAtEnd('/').GetStdString(), "a/"},
        {String("").TrimCharactersAtEnd('/').GetStdString(), ""},
        {String("a////").TrimCharactersAtEnd(String("/")).GetStdString(), "a"},
        {String("a.x.x").TrimCharactersAtEnd(String(".x")).GetStdString(), "a"},
        {String("aaa").TrimCharactersAtEnd(String("aa")).GetStdString(), "a"},
        {String("a/").TrimCharactersAtEnd(String("")).GetStdString(), "a/"},
        {edited("abc", [](String& s) { s.RemoveLastCharacter(); }), "ab"},
        {edited("", [](String& s) { s.RemoveLastCharacter(); }), ""},
        {edited("abc", [](String& s) { s.RemoveFirstCharacters(1); }), "bc"},
        {edited("abc", [](String& s) { s.RemoveFirstCharacters(10); }), ""},
        {edited("abc", [](String& s) { s.RemoveLastCharacters(2); }), "a"},
        {edited("abc", [](String& s) { s.RemoveLastCharacters(10); }), ""},
        {edited("\"ab\"", [](String& s) { s.RemoveFirstAndLastCharacter(); }), "ab"},
        {edited("ab", [](String& s) { s.RemoveFirstAndLastCharacter(); }), ""},
        {edited("a", [](String& s) { s.RemoveFirstAndLastCharacter(); }), ""},
        {edited("", [](String& s) { s.RemoveFirstAndLastCharacter(); }), ""},
        {edited("a.b.c", [](String& s) { s.RemoveLastOccurence(String("."), S); }), "a.bc"},
        {edited("aXbx", [](String& s) { s.RemoveLastOccurence(String("X"), I); }), "aXb"},
        {edited("abc", [](String& s) { s.RemoveLastOccurence(String("x"), S); }), "abc"},
        {edited("1.2.3", [](String& s) { s.RemoveAllOccurence('.'); }), "123"},
        {edited(" \t a b \r\n", [](String& s) { s.RemoveLeadingSpaces(); }), "a b \r\n"},
        {edited(" \t a b \r\n", [](String& s) { s.RemoveTrailingSpaces(); }), " \t a b"},
        {edited(" \t a b \r\n", [](String& s) { s.RemoveLeadingAndTrailingSpaces(); }), "a b"},
        {edited(" \t ", [](String& s) { s.RemoveLeadingAndTrailingSpaces(); }), ""},
        {edited("\xa0x\xa0", [](String& s) { s.RemoveLeadingAndTrailingSpaces(); }), "\xa0x\xa0"},
        {edited("1.2.3", [](String& s) { s.Replace(String("."), String("")); }), "123"},
        // The search resumes after the inserted text.
        {edited("aa", [](String& s) { s.Replace(String("a"), String("aa")); }), "aaaa"},
        {edited("abab", [](String& s) { s.Replace(String("ab"), String("b")); }), "bb"},
        {edited("aaa", [](String& s) { s.Replace(String("aa"), String("b")); }), "ba"},
        {edited("abc", [](String& s) { s.Replace(String(""), String("x")); }), "abc"},
        {edited("abc", [](String& s) { s.Replace(s, String("[") << s << "]"); }), "[abc]"},
        {edited("a-b-c", [](String& s) { s.Replace('-', '+'); }), "a+b+c"},
        {edited("aba", [](String& s) { s.Replace('a', 'a'); }), "aba"},
        {String("x.y").Replacing(String("."), String("::")).GetStdString(), "x::y"},
        {String("x.y").Replacing(String("/"), String("::")).GetStdString(), "x.y"},
        {String("x.y").Replacing('.', '_').GetStdString(), "x_y"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
        EXPECT_EQ(rows[i].result, rows[i].expected) << "row " << i;
}

// PaddedWith adds the padding only as a whole and only while the result fits the width: for 6, "x"
// takes "ab" twice and stops at 5 bytes, since a third would make 7. An empty padding has to
// return at once, because it would never bring the text nearer to the width.
TEST(StringEditing, PadsCentresAndLowers)
{
    struct Row
    {
        String result;
        const char* expected;
    };
    // Centered first strips the blanks around the text and then shares out the rest: for 7, "ab"
    // leaves 5 blanks, 2 in front and 3 behind. A width smaller than the stripped text cuts
    // nothing. Lowering changes ASCII letters only, so the bytes C3 84 stay as they are.
    const Row rows[] = {
        {String("x").PaddedWith(7, String("ab")), "xababab"},
        {String("x").PaddedWith(6, String("ab")), "xabab"}, // nothing is cut: 5 bytes
        {String("x").PaddedWith(2, String("abc")), "x"},
        {String("abc").PaddedWith(1, String("-")), "abc"},
        {String("x").PaddedWith(5, String("")), "x"},
        {String(" ab ").Centered(7), "  ab   "}, // the odd blank goes behind
        {String(" ab ").Centered(6), "  ab  "},
        {String(" ab ").Centered(2), "ab"},
        {String(" ab ").Centered(1), "ab"},
        {String("").Centered(3), "   "},
        {String("\xc3\x84" "BC").ToLowerCase(), "\xc3\x84" "bc"},
        {String("MiXeD 1!").ToLowerCase(), "mixed 1!"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
        EXPECT_EQ(rows[i].result.GetStdString(), rows[i].expected) << "row " << i;

    String s("ABC");
    // Changes the text itself, while ToLowerCase returns the result.
    s.MakeLowerCase();
    EXPECT_EQ(s.GetStdString(), "abc");
}
