/*
 * Pins down how input bytes are rendered for error messages: control bytes become hex escapes,
 * other bytes pass through unchanged, and overlong texts are cut and followed by their full size.
 * Each test builds a String, runs it through a conversion and compares the plain std::string
 * result. The first test fixes the escape itself; the other two add the cut, once inside quotes
 * and once without them.
 */
#include "text/KelErrorText.h"

#include <gtest/gtest.h>

#include <string>

using kel::ErrorText;
using kel::String;

TEST(ErrorText, ControlBytesAreShownAsHexOthersStay)
{
    const struct
    {
        std::string text;
        std::string shown;
    } rows[] = {
        {"plain text", "plain text"},
        {std::string("\0\x01\x1f\x20\x7e\x7f", 6), "\\x00\\x01\\x1f ~\\x7f"},
        {"tab\tline\nreturn\r", "tab\\x09line\\x0areturn\\x0d"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"caf\xc3\xa9 \x80\xff", "caf\xc3\xa9 \x80\xff"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(ErrorText::Shown(String(row.text)).GetStdString(), row.shown) << row.shown;
        EXPECT_EQ(ErrorText::Quoted(String(row.text)).GetStdString(), "\"" + row.shown + "\"") << row.shown;
    }
    // The check for control bytes holds exactly the bytes shown as hex.
    for (int byte = 0; byte < 256; ++byte)
    {
        const char c = static_cast<char>(byte);
        // An escape is a backslash, an x and two hex digits, so a length of 4 is enough to
        // recognise one.
        const bool shownAsHex = ErrorText::Shown(c).GetLength() == 4;
        EXPECT_EQ(ErrorText::IsControlByte(static_cast<unsigned char>(byte)), shownAsHex) << byte;
        // For byte 0 the NUL sits in the middle of the text, so a check that stopped at the first
        // NUL would miss it.
        EXPECT_EQ(ErrorText::HasControlByte(String(std::string("ab") + c + "cd")), shownAsHex) << byte;
    }
    EXPECT_FALSE(ErrorText::HasControlByte(String()));
    EXPECT_EQ(ErrorText::Shown('\x1b').GetStdString(), "\\x1b");
    EXPECT_EQ(ErrorText::Hex(0xc3).GetStdString(), "\\xc3");
    // A text in quotes already keeps its own, as String::Quoted does.
    EXPECT_EQ(ErrorText::Quoted(String("\"a\tb\"")).GetStdString(), "\"a\\x09b\"");
}

TEST(ErrorText, LongTextsAreCutBeforeTheSequenceThatCrossesTheThousandthByte)
{
    const std::string e2 = "\xc3\xa9";         // 2 bytes
    const std::string e4 = "\xf0\x9f\x8e\xb5"; // 4 bytes
    const struct
    {
        std::string text;
        // Input bytes left before the cut. After 999 letters a 2-byte sequence would fill offsets
        // 999 and 1000, so it is dropped whole and 999 stay; after 998 letters it ends exactly at
        // the limit and is kept.
        unsigned long kept;
    } rows[] = {
        {std::string(1000, 'a'), 1000},
        {std::string(1001, 'a'), 1000},
        {std::string(999, 'a') + e2 + "b", 999},
        {std::string(998, 'a') + e2 + "b", 1000},
        {std::string(997, 'a') + e4 + "b", 997},
        {std::string(999, 'a') + e4, 999},
        {std::string(996, 'a') + e4 + "b", 1000},
        // Continuation bytes that belong to no sequence: at most 3 are given back.
        {std::string(2000, '\x80'), 997},
    };
    for (const auto& row : rows)
    {
        const std::string quoted = ErrorText::Quoted(String(row.text)).GetStdString();
        if (row.text.size() <= ErrorText::maximumQuotedBytes)
        {
            EXPECT_EQ(quoted, "\"" + row.text + "\"");
            continue;
        }
        EXPECT_EQ(quoted, "\"" + row.text.substr(0, row.kept) + " ...\" (" + std::to_string(row.text.size()) + " bytes)")
            << row.text.size() << " " << row.kept;
    }
    // The control bytes of the part kept are shown; the cut counts the input's bytes.
    EXPECT_EQ(ErrorText::Quoted(String(std::string(1200, '\t'))).GetStdString().size(), 1u + 4000u + 5u + 13u);
}

TEST(ErrorText, CappedAndReasonCutWithoutQuotes)
{
    EXPECT_EQ(ErrorText::Capped(String("a\tb")).GetStdString(), "a\\x09b");
    EXPECT_EQ(ErrorText::Capped(String(std::string(1000, 'c'))).GetStdString(), std::string(1000, 'c'));
    EXPECT_EQ(ErrorText::Capped(String(std::string(999, 'c') + "\xc3\xa9")).GetStdString(),
              std::string(999, 'c') + " ... (1001 bytes)");
    EXPECT_EQ(ErrorText::Reason(String(std::string(3000, 'r'))).GetStdString(), std::string(3000, 'r'));
    // The reason has its own limit of 3000 bytes. The newline falls in the part cut off but still
    // counts towards the 3002.
    EXPECT_EQ(ErrorText::Reason(String(std::string(3001, 'r') + "\n")).GetStdString(),
              std::string(3000, 'r') + " ... (3002 bytes)");
    EXPECT_EQ(ErrorText::Reason(String("\x1b[2J")).GetStdString(), "\\x1b[2J");
}
