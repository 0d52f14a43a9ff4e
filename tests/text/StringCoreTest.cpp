/*
 * Checks how kel::String is built, changed, compared and quoted, and how CharPointer_UTF8 decodes
 * and compares characters. A String keeps its own byte count and may hold NUL bytes, which length
 * and stream output include, but the equality checks treat it as a C text that ends at the first
 * NUL. Lengths are in bytes, whereas CompareUpTo counts code points.
 */
#include "common/KelException.h"
#include "text/KelString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

using kel::Case;
using kel::CharPointer_UTF8;
using kel::String;

TEST(StringBuilding, ConstructsFromTextsAndRanges)
{
    const char* null = nullptr;
    // A null C text gives the empty text.
    EXPECT_TRUE(String(null).IsEmpty());

    const char accented[] = "\xc3\xa9/a"; // 'é/a'
    // The length is in bytes: 2 for the accented letter and 1 each for the slash and the a.
    EXPECT_EQ(String(CharPointer_UTF8(accented)).GetLength(), 4u);

    const char text[] = "hello world";
    // The end pointer is excluded: text + 5 points at the blank, which is not copied.
    EXPECT_EQ(String(CharPointer_UTF8(text), CharPointer_UTF8(text + 5)).GetStdString(), "hello");
    const char withNul[] = {'a', 0, 'b'};
    // The array has no terminator, so the explicit count is what bounds the read, and it also
    // keeps the NUL in the middle.
    EXPECT_EQ(String(CharPointer_UTF8(withNul), 3ul).GetLength(), 3u);
}

TEST(StringBuilding, AppendsPrependsAndResizes)
{
    String s("b");
    s.Append('c');
    s.Append(L'A');
    // Only the low 8 bits of a wide character are appended.
    String wide;
    // The three values leave E9, AC and B5, one byte each, so the result is not the UTF-8 form of
    // these characters.
    wide.Append(static_cast<wchar_t>(0xE9));
    wide.Append(static_cast<wchar_t>(0x20AC));
    wide.Append(static_cast<wchar_t>(0x1F3B5));
    EXPECT_EQ(wide.GetStdString(), "\xe9\xac\xb5");
    // From "bcA" the text grows to "abcA", ">abcA", ">abcA!" and at last ">abcA!?".
    s.Prepend('a');
    s.Prepend(String(">"));
    s.Append(String("!"));
    s.AppendCharPointer(CharPointer_UTF8("?"));
    EXPECT_EQ(s.GetStdString(), ">abcA!?");

    s.Resize(3);
    EXPECT_EQ(s.GetStdString(), ">ab");
    // Growing fills up with NUL bytes, which count towards the length.
    s.Resize(5);
    EXPECT_EQ(s.GetLength(), 5u);
    EXPECT_EQ(s[4], '\0');

    // A failing resize becomes a kel::Exception with the standard exception's text, located at
    // KelString 747; the text is left as it was.
    std::string standardText;
    // The wording of a length_error differs between standard libraries, so the expected text is
    // taken from the same failure on a plain std::string.
    try
    {
        std::string plain;
        plain.resize(plain.max_size() + 1);
    }
    catch (const std::length_error& e)
    {
        standardText = e.what();
    }
    try
    {
        s.Resize(s.GetStdString().max_size() + 1);
        // Without this line a Resize that does not throw would pass unnoticed, as the checks below
        // sit in the handler.
        ADD_FAILURE() << "resizing past the maximum size succeeded";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(e.GetMessage().GetStdString(), standardText);
        EXPECT_EQ(e.GetLocation().GetFile().GetStdString(), "KelString");
        // The line is compared with a fixed number, so a change to the position that Resize
        // reports has to be made here too.
        EXPECT_EQ(e.GetLocation().GetLine(), 747u);
    }
    EXPECT_EQ(s.GetLength(), 5u);

    String chained;
    const char* null = nullptr;
    // An integer is written in decimal and a null C text adds nothing.
    chained << "x" << String(3) << std::string("y") << null;
    EXPECT_EQ(chained.GetStdString(), "x3y");

    std::ostringstream out;
    const char withNul[] = {'a', 0, 'b'};
    // Stream output writes the NUL and the byte behind it too, 3 bytes and not 1.
    out << String(CharPointer_UTF8(withNul), 3ul);
    EXPECT_EQ(out.str().size(), 3u);

    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringComparison, EqualityFollowsCaseModesAndCTexts)
{
    EXPECT_FALSE(String("ABC").IsEqual(String("abc"), Case::Sensitive));
    EXPECT_TRUE(String("ABC").IsEqual(String("abc"), Case::Insensitive));
    // A mode outside the enumeration ignores case here, unlike in CompareLexicographically below,
    // where such a value respects it.
    EXPECT_TRUE(String("ABC").IsEqual(String("abc"), static_cast<Case>(7)));
    EXPECT_FALSE(String("abc").IsEqual(String("abcd"), Case::Sensitive));
    EXPECT_FALSE(String("abc").IsEqual(String("abcd"), Case::Insensitive));

    // Bytes >= 0x80 are never folded.
    EXPECT_FALSE(String("\xc3\xa9").IsEqual(String("\xc3\x89"), Case::Insensitive));

    // Compared as C texts: equal up to the first NUL.
    String a("ab");
    a.Append('\0');
    a.Append('x');
    String b("ab");
    b.Append('\0');
    b.Append('y');
    EXPECT_TRUE(a.IsEqual(b, Case::Sensitive));

    EXPECT_TRUE(String("Hello").EqualsIgnoreCase("hELLO"));
    EXPECT_FALSE(String("Hello").EqualsIgnoreCase("hELL"));
    EXPECT_TRUE(a.EqualsIgnoreCase("AB"));
}

TEST(StringComparison, OrdersIgnoringCaseAndLeadingPunctuation)
{
    EXPECT_EQ(String("abc").CompareIgnoreCase(String("ABC")), 0);
    // A text that is a prefix of the other sorts before it.
    EXPECT_LT(String("ab").CompareIgnoreCase(String("ABC")), 0);
    EXPECT_GT(String("b").CompareIgnoreCase(String("ABC")), 0);
    EXPECT_GT(String("\xc3").CompareIgnoreCase(String("z")), 0); // unsigned bytes

    // Leading bytes that are not ASCII letters or digits are skipped before comparing, so "_alpha"
    // and "alpha" are equal in order though not in content. After that "B" (0x42) sorts before "a"
    // (0x61) unless case is ignored.
    EXPECT_EQ(String("_alpha").CompareLexicographically(String("alpha"), Case::Sensitive), 0);
    EXPECT_EQ(String("  -b").CompareLexicographically(String("b"), Case::Sensitive), 0);
    EXPECT_LT(String("Beta").CompareLexicographically(String("alpha"), Case::Sensitive), 0);
    EXPECT_GT(String("Beta").CompareLexicographically(String("alpha"), Case::Insensitive), 0);
    // Only the value 1 ignores case here.
    EXPECT_LT(String("Beta").CompareLexicographically(String("alpha"), static_cast<Case>(2)), 0);
    EXPECT_EQ(String("\xc3\xa9x").CompareLexicographically(String("x"), Case::Sensitive), 0);

    // Texts without a letter or digit compare as empty; bytes after a NUL still count.
    String nulB("a");
    nulB.Append('\0');
    nulB.Append('b');
    String nulC("a");
    nulC.Append('\0');
    nulC.Append('c');
    struct Row
    {
        String left;
        String right;
        Case mode;
        // Only the direction is checked, as -1, 0 or 1, because the size of the result is not part
        // of the rule.
        int sign;
    };
    // " ab" and "(abc" are compared as "ab" and "abc", so the shorter comes first. "#" and the
    // accented letter are all skipped, which leaves an empty text that sorts before "a".
    const Row rows[] = {
        {String(""), String("--"), Case::Sensitive, 0},
        {String("!?"), String("a"), Case::Insensitive, -1},
        {String("_B"), String("a"), Case::Insensitive, 1},
        {String(" ab"), String("(abc"), Case::Sensitive, -1},
        {String("#\xc3\xa9"), String("a"), Case::Sensitive, -1},
        {nulB, nulC, Case::Sensitive, -1},
        {nulC, nulB, Case::Insensitive, 1},
    };
    for (const auto& row : rows)
    {
        const int result = row.left.CompareLexicographically(row.right, row.mode);
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.left << " / " << row.right;
    }
}

TEST(StringComparison, CompareUpToCountsCodePoints)
{
    const CharPointer_UTF8 abcd("abcd");
    // The count stops the comparison before the fourth character; with 4 it reaches d (0x64)
    // against X (0x58) and gives 1.
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("abcX"), 3), 0);
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("abcX"), 4), 1);
    EXPECT_EQ(CharPointer_UTF8("abcX").CompareUpTo(abcd, 4), -1);
    EXPECT_EQ(CharPointer_UTF8("\xc3\xa9").CompareUpTo(CharPointer_UTF8("e"), 1), 1);
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("zzz"), 0), 0);
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("zzz"), -1), 0); // no character compared
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("zzz"), -2147483647 - 1), 0);
    // A count beyond the end is harmless to the result: the comparison ends with the texts, and
    // where one ends first, the longer is the greater.
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("abcd"), 100), 0);
    EXPECT_EQ(abcd.CompareUpTo(CharPointer_UTF8("ab"), 100), 1);
}

TEST(StringUtf8, DecodesByTheLibraryRule)
{
    // Inside this test the name hides kel::Case.
    struct Case
    {
        const char* bytes;
        std::vector<unsigned int> characters;
    };
    // Each continuation byte shifts the value by 6 bits and adds its own low 6 bits: C3 A9 gives 3
    // * 64 + 0x29 = 0xE9. A sequence cut short keeps the bits read so far, so E2 82 gives 2 * 64 +
    // 2 = 0x82.
    const Case cases[] = {
        {"a", {'a'}},
        {"\xc3\xa9", {0xE9}},
        {"\xe2\x82\xac", {0x20AC}},
        {"\xf0\x9f\x8e\xb5", {0x1F3B5}},
        {"\xf8\x80\x80\x80", {0x200000}}, // 0xF0 and above give their low 4 bits
        {"\xff\xbf\xbf\xbf", {0x3FFFFF}},
        {"\xfc\x81", {0x301}},
        {"\x80", {0x00}},           // stray continuation byte: its low 7 bits
        {"\xbf", {0x3F}},           // likewise
        {"\xc3" "a", {0x03, 'a'}},  // sequence cut short: the next byte is read on its own
        {"\xe2\x82" "b", {0x82, 'b'}},
    };
    for (const auto& c : cases)
    {
        CharPointer_UTF8 p(c.bytes);
        std::vector<unsigned int> read;
        // The loop ends at the terminator, not at a decoded 0, which the stray byte 0x80 yields as
        // a character.
        while (!p.IsEmpty())
            read.push_back(p.GetAndAdvance());
        EXPECT_EQ(read, c.characters) << c.bytes;
    }
}

TEST(StringQuoting, WrapsOnceAndUnwraps)
{
    // A text already quoted with either mark is returned as it is, even when the other mark is
    // asked for.
    EXPECT_EQ(String("'a'").Quoted('"').GetStdString(), "'a'");
    EXPECT_EQ(String("a").Quoted('"').GetStdString(), "\"a\"");
    EXPECT_EQ(String("\"a\"").Quoted('"').GetStdString(), "\"a\"");
    // A single mark is first and last byte at once and so counts as quoted; unquoting it gives the
    // empty text. The two marks must be the same.
    EXPECT_TRUE(String("\"").IsQuoted());
    EXPECT_TRUE(String("''").IsQuoted());
    EXPECT_FALSE(String("").IsQuoted());
    EXPECT_FALSE(String("\"a'").IsQuoted());
    EXPECT_TRUE(String("\"").Unquoted().IsEmpty());
    EXPECT_EQ(String("\"a'").Unquoted().GetStdString(), "\"a'");
    EXPECT_EQ(String("'x y'").Unquoted().GetStdString(), "x y");

    String s("\"q\"");
    // Unquote changes the text itself, while Unquoted returns the result.
    s.Unquote();
    EXPECT_EQ(s.GetStdString(), "q");
}

TEST(StringConstants, HaveTheirTexts)
{
    EXPECT_EQ(String::SeparationLine().GetStdString(), std::string(78, '='));
    EXPECT_EQ(String::NewLine().GetStdString(), "\n");
    EXPECT_TRUE(String::Empty().IsEmpty());
    EXPECT_EQ(String::Slash().GetStdString(), "/");
}
