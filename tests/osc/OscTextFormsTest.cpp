// Text lines, and the text, coll and binary OSC files.

#include "OscTestSupport.h"

#include "common/KelExceptions.h"
#include "files/KelFile.h"
#include "text/KelDate.h"
#include "text/KelStringArray.h"

#include <gtest/gtest.h>

#include <oscpack/osc/OscReceivedElements.h>

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using kel::File;
using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscHelper;
using kel::OscMessage;
using kel::Overwrite;
using kel::String;
using kel::StringArray;
using osc_test::Describe;
using osc_test::FailureOf;
using osc_test::StringArrayOf;
using osc_test::WriteBytes;

namespace
{
// The type tags follow the text because the text alone can't tell kinds apart: true prints as 1,
// so "/gain 1 TRUE False" reads "/gain 1 1 0" and its tags ":iTF" show what was parsed.
std::string describeMessage(const OscMessage& m)
{
    std::string text = m.ToString().GetStdString() + " :";
    for (unsigned long i = 0; i < m.GetNumArguments(); ++i)
        text.push_back(m.GetArgument(i).GetTypeTag());
    return text;
}

// Gives a path under "forms" without making the folder. A test whose writer makes no folders
// itself calls CreateDirectoryFor first, as the coll, binary and pipe tests do.
std::string pathOf(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/forms/" + name;
}

/** A bundle of every kind a text form keeps, with the texts that break lines. */
OscBundle awkwardBundle()
{
    OscBundle bundle;
    OscMessage strings{OscAddressPattern("/text")};
    // These strings hold what a line-based form has to escape or replace. In awkwardReadBack the
    // line breaks return intact, while the double quotes around hi come back as spaces, and the
    // empty string survives as a quoted empty token.
    strings.Add(String("line1\nline2"));
    strings.Add(String("cr\rhere"));
    strings.Add(String("say \"hi\""));
    strings.Add(String("it's"));
    strings.Add(String(""));
    bundle.Add(strings);
    OscMessage numbers{OscAddressPattern("/numbers")};
    numbers.Add(3000000000LL);
    // This is 2^53 + 1, the first positive integer a double can't hold. A detour through double
    // anywhere in writing or reading would give back 9007199254740992.
    numbers.Add(9007199254740993LL);
    numbers.Add(-5);
    numbers.Add(true);
    numbers.Add(false);
    // Text keeps the value but not the kind: 2.0f is written as 2 and returns as 'i', just as the
    // booleans return as 1 and 0. 0.1f has a fraction and so stays 'f'.
    numbers.Add(2.0f);
    numbers.Add(0.1f);
    bundle.Add(numbers);
    OscBundle nested;
    nested.AddNewMessage("/nested", String("n"));
    bundle.Add(nested);
    bundle.AddNewMessage("/last", 1);
    return bundle;
}

/** What the text forms give back of awkwardBundle. */
const char* awkwardReadBack = "[1] </text \"line1\\nline2\" \"cr\\rhere\" \"say  hi \" \"it's\" \"\" :sssss> "
                              "</numbers 3000000000 9007199254740993 -5 1 0 2 0.1 :hhiiiif> </nested \"n\" :s> "
                              "</last 1 :i>";

// Reads the packet with oscpack, so that a written file is judged by a second decoder and not just
// by the library's own. The result is "#" and the time tag, then " address:tags" for a message and
// "{bundle}" for a nested bundle, whose content isn't described.
std::string describeWithOscpack(const std::string& packet)
{
    // oscpack keeps a pointer into the given bytes and copies nothing, so packet must outlive p, b
    // and the messages taken from them.
    const osc::ReceivedPacket p(packet.data(), static_cast<osc::osc_bundle_element_size_t>(packet.size()));
    if (!p.IsBundle())
        return "not a bundle";
    std::string text;
    const osc::ReceivedBundle b(p);
    text += "#" + std::to_string(b.TimeTag());
    for (auto e = b.ElementsBegin(); e != b.ElementsEnd(); ++e)
    {
        // A nested bundle begins with "#bundle" and not with an address and type tags, so it has
        // to be told apart before a ReceivedMessage is built from the element.
        if (e->IsBundle())
        {
            text += "{bundle}";
            continue;
        }
        const osc::ReceivedMessage m(*e);
        text += std::string(" ") + m.AddressPattern() + ":" + m.TypeTags();
    }
    return text;
}

/** How many trashed files carry the name. */
int trashedCount(const std::string& name)
{
    // If the variable is unset or the folder can't be opened, the count stays 0, which is also the
    // right answer before anything has been trashed. Entries count by prefix, so whatever follows
    // the name, such as an extension, doesn't matter.
    const char* home = std::getenv("XDG_DATA_HOME");
    int count = 0;
    if (DIR* dir = opendir((std::string(home != nullptr ? home : "") + "/Trash/files").c_str()))
    {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind(name, 0) == 0)
                ++count;
        closedir(dir);
    }
    return count;
}
} // namespace

TEST(OscMessageText, TokensBecomeArgumentsByTheFirstTestThatHolds)
{
    // The kind follows the value and not the spelling: 2.0, 1e2 and 0x10 are whole and become 'i',
    // 2147483648 is one past 32 bits and becomes 'h', and 1.5 becomes 'f'. Words such as inf, nan
    // or "1;" stay strings.
    const struct
    {
        const char* line;
        const char* described;
    } rows[] = {
        {"/source/1/xyz 1 2.5 true hello", "/source/1/xyz 1 2.5 1 \"hello\" :ifTs"},
        {"/gain 0", "/gain 0 :i"},
        {"/gain 1 TRUE False", "/gain 1 1 0 :iTF"},
        {"/name 'my song'", "/name \"my song\" :s"},
        {"/name \"my song\"", "/name \"my song\" :s"},
        {"/name \"it's\"", "/name \"it's\" :s"},
        {"/name 'a' 'b'", "/name \"a\" \"b\" :ss"},
        {"  /a   1  ", "/a 1 :i"},
        {"/a \"\"", "/a \"\" :s"},
        {"/a 1.5 -.5 1e-3", "/a 1.5 -0.5 0.001 :fff"},
        {"/a 2.0 1e2 0x10", "/a 2 100 16 :iii"},
        {"/a 2147483647 -2147483648", "/a 2147483647 -2147483648 :ii"},
        {"/a 2147483648 3000000000 -3000000000", "/a 2147483648 3000000000 -3000000000 :hhh"},
        {"/a 9007199254740993 1e10", "/a 9007199254740993 10000000000 :hh"},
        {"/a inf nan", "/a \"inf\" \"nan\" :ss"},
        // Beyond a double's range: the signed infinity, which a message's own checks refuse
        // (as they refuse 1e39, beyond a float's); an underflow stays 0.
        {"/a 1e500 -1e500 1e39 -1e39", "/a inf -inf inf -inf :ffff"},
        {"/a 1e-500 -1e-500", "/a 0 0 :ii"},
        {"/a 1; x,y", "/a \"1;\" \"x,y\" :ss"},
        {"/a\t1", "<error>"},
    };
    const osc_test::QuietLog quiet;
    for (const auto& row : rows)
    {
        // Replaced only when reading and describing both succeed, so a line that raises keeps
        // "<error>" and is compared like the other rows.
        std::string described = "<error>";
        try
        {
            described = describeMessage(OscMessage::CreateFromText(String(row.line)));
        }
        catch (const kel::Exception&)
        {
        }
        EXPECT_EQ(described, row.described) << row.line;
    }
}

// Number words of a text file, drawn at random (fractions, exponents up to and past a double's
// range, integers up to and past 64 bits), read as the C library reads them: a value strtod
// reads as an integer below 2^63 in magnitude is an integer ('i', 'h' past 32 bits, the value
// strtoll gives a plain decimal), one beyond a double's range the signed infinity, an underflow
// 0, any other the float of strtod's double.
TEST(OscHelperText, NumberWordsReadAsTheCLibraryReadsThem)
{
    // The fixed seed repeats the same random numbers on each run, so a word that fails, named by
    // the trace below, fails again when the test is rerun.
    std::mt19937 random(20261215);
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char>('0' + random() % 10);
        return text;
    };
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i)
    {
        std::string word = random() % 4 == 0 ? "-" : "";
        // The four shapes are a plain integer, digits with a point, a leading point and an
        // exponent. Up to 21 digits go past 64 bits, which end at 19 digits; exponents up to 339
        // go past a double's range on both sides, as in "9E339" and "1e-339". The second shape may
        // end in its point, as in "12.", because its fraction can have no digits.
        switch (random() % 4)
        {
        case 0: word += digits(1 + static_cast<int>(random() % 21)); break;
        case 1: word += digits(1 + static_cast<int>(random() % 9)) + "." + digits(static_cast<int>(random() % 10)); break;
        case 2: word += "." + digits(1 + static_cast<int>(random() % 9)); break;
        default:
            word += digits(1 + static_cast<int>(random() % 3)) + (random() % 2 == 0 ? "e" : "E")
                    + (random() % 2 == 0 ? "-" : "") + std::to_string(random() % 340);
        }
        words.push_back(word);
    }
    // One message a line keeps element i of the bundle paired with words[i]. The count is asserted
    // before the loop, since a dropped or split line would shift the pairs that follow it.
    std::string content;
    for (const std::string& word : words)
        content += "/n " + word + "\n";
    const std::string path = pathOf("numbers.txt");
    WriteBytes(path, content);
    const OscBundle bundle = OscHelper::CreateFromTextFile(File(String(path.c_str())));
    ASSERT_EQ(bundle.GetNumElements(), words.size());

    // The expected values are parsed in the "C" locale, so the decimal sign is a point whatever
    // locale the process runs in.
    const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(classic, static_cast<locale_t>(nullptr));
    for (unsigned long i = 0; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        SCOPED_TRACE(word);
        const kel::OscArgument& argument = bundle[i].GetMessage()->GetArgument(0);
        // strtod sets errno on a range error but doesn't clear it on success, so a value left from
        // an earlier word would be taken for this one's.
        errno = 0;
        const double parsed = strtod_l(word.c_str(), nullptr, classic);
        const bool outOfRange = errno == ERANGE;
        // ERANGE covers both ends of the range. An overflow returns an infinity, which is kept;
        // anything else reported this way is an underflow and counts as 0, including a tiny
        // nonzero result such as the one for 5e-320.
        const double value = outOfRange && !std::isinf(parsed) ? 0.0 : parsed;
        // The bound is 2^63. It is strict because 2^63 itself doesn't fit a long long and the cast
        // below would be undefined. The plain word 9223372036854775807 rounds up to 2^63 as a
        // double, so it is expected as a float.
        if (std::fabs(value) < 9223372036854775808.0 && value == std::trunc(value))
        {
            // A plain decimal is parsed again as an integer because the double has lost digits
            // past 2^53: 9007199254740993 would be expected as ...992. With a point or an
            // exponent, the double's value is the one expected.
            const bool plain = word.find_first_of(".eE") == std::string::npos;
            const long long integer = plain ? strtoll_l(word.c_str(), nullptr, 10, classic) : static_cast<long long>(value);
            const bool narrow = integer >= INT32_MIN && integer <= INT32_MAX;
            EXPECT_EQ(argument.GetTypeTag(), narrow ? 'i' : 'h');
            EXPECT_EQ(argument.GetInt64Value(), integer);
        }
        else
        {
            EXPECT_EQ(argument.GetTypeTag(), 'f');
            // Both sides are compared as floats, the precision the argument holds. A word such as
            // 1e200, finite as a double, is an infinity on both sides.
            EXPECT_EQ(static_cast<float>(argument.GetDoubleValue()), static_cast<float>(value));
        }
    }
    freelocale(classic);
}

TEST(OscMessageText, LinesWithoutTokensAreRefused)
{
    const osc_test::QuietLog quiet;
    for (const char* line : {"", "   "})
    {
        const auto failure = FailureOf([&] { OscMessage::CreateFromText(String(line)); });
        EXPECT_EQ(failure.message, "invalid OSC message \"" + std::string(line) + "\"");
        EXPECT_EQ(failure.unit, "KelOscMessage");
        // The number is the place in KelOscMessage that raises, so an edit there that moves the
        // throw also changes this expectation.
        EXPECT_EQ(failure.line, 626u);
    }
    // The line is quoted with its control bytes as \xhh, and cut after 1,000 bytes.
    EXPECT_EQ(FailureOf([&] { OscMessage::CreateFromText(String(" \t\x0b ")); }).message,
              "invalid OSC message \" \\x09\\x0b \"");
    EXPECT_EQ(FailureOf([&] { OscMessage::CreateFromText(String(std::string(3000, ' '))); }).message,
              "invalid OSC message \"" + std::string(1000, ' ') + " ...\" (3000 bytes)");
}

TEST(OscHelperText, LinesLoseOneTrailingSeparator)
{
    // Taking one separator off ";" leaves nothing, so it is skipped like the blank entries. "/a
    // 1;;" keeps its inner semicolon, which makes the word "1;" a string and no longer a number.
    EXPECT_EQ(Describe(OscHelper::CreateFromText(StringArrayOf({"/a 1;", "", "  ", "/a 1,", "/a 1;;", ";"}))),
              "[1] </a 1 :i> </a 1 :i> </a \"1;\" :s>");
    // No lines at all give an empty bundle and not an error. The number in brackets is the time
    // tag, 1 unless one is set.
    EXPECT_EQ(Describe(OscBundle::CreateFromText(StringArray())), "[1]");
    // A '#' line is no comment here.
    EXPECT_EQ(Describe(OscHelper::CreateFromText(StringArrayOf({"#/x 1"}))), "[1] <#/x 1 :i>");
}

TEST(OscHelperText, TextFileSkipsCommentsAndBlankLines)
{
    const std::string path = pathOf("read.txt");
    // Mixes "\n", "\r\n" and a lone "\r" as line endings, with a blank before an address, a line
    // of blanks, a line holding a tab and a last line without an ending.
    WriteBytes(path, "# header\n /a 1\n\n/b 2;\r\n/c \"x\"\r/d 3,\n   \n#/e 4\n\t\n/f 5");
    EXPECT_EQ(Describe(OscHelper::CreateFromTextFile(File(String(path.c_str())))),
              "[1] </a 1 :i> </b 2 :i> </c \"x\" :s> </d 3 :i> </f 5 :i>");

    // A '#' after a blank is no comment.
    const std::string indented = pathOf("indented.txt");
    WriteBytes(indented, "/a 1\n #/e 4\n");
    EXPECT_EQ(Describe(OscHelper::CreateFromTextFile(File(String(indented.c_str())))), "[1] </a 1 :i> <#/e 4 :i>");

    // The first line that cannot be read ends the whole read.
    const std::string broken = pathOf("broken.txt");
    // A tab doesn't part tokens, so "/b\t2" is one word and no valid address. The good line before
    // it isn't returned either.
    WriteBytes(broken, "/a 1\n/b\t2\n/c 3\n");
    const osc_test::QuietLog quiet;
    EXPECT_THROW(OscHelper::CreateFromTextFile(File(String(broken.c_str()))), kel::Exception);
}

TEST(OscHelperText, ByteOrderMarkIsSkippedAtTheStartOfTheFirstLineOnly)
{
    const std::string bom = "\xEF\xBB\xBF";
    // One mark is dropped, at the very start of the file. In "alone.txt" that leaves an empty
    // first line, which is skipped. A mark that begins a later line, or a second one in a row,
    // stays part of the address and makes the line unreadable.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* described;
    } rows[] = {
        {"text.txt", bom + "/a 1\n/b 2", "[1] </a 1 :i> </b 2 :i>"},
        {"comment.txt", bom + "# header\n/a 1", "[1] </a 1 :i>"},
        {"alone.txt", bom + "\n/a 1", "[1] </a 1 :i>"},
        {"crlf.txt", bom + "/a 1\r\n", "[1] </a 1 :i>"},
        {"list.coll", bom + "1, /a 1;\n2, /b 2;\n", "[1] </a 1 :i> </b 2 :i>"},
        {"second.txt", "/a 1\n" + bom + "/b 2", "<error>"},
        {"second.coll", "1, /a 1;\n2, " + bom + "/b 2;\n", "<error>"},
        {"twice.txt", bom + bom + "/a 1", "<error>"},
    };
    const osc_test::QuietLog quiet;
    for (const auto& row : rows)
    {
        const std::string path = pathOf(std::string("bom/") + row.name);
        WriteBytes(path, row.bytes);
        std::string described = "<error>";
        try
        {
            described = Describe(OscHelper::CreateFrom(File(String(path.c_str()))));
        }
        catch (const kel::Exception&)
        {
        }
        EXPECT_EQ(described, row.described) << row.name;
    }
}

// The reader takes a file a chunk at a time (1 MB first); lines that straddle a chunk, a line
// ending split between two chunks ("\r" | "\n"), a first line longer than a chunk after a
// byte-order mark and lines longer than two chunks read as the same lines given one by one.
TEST(OscHelperText, LinesAcrossTheReadersChunksReadAsInOnePiece)
{
    constexpr std::size_t chunk = 1 << 20;
    // A long line holds one long word, so that reading it costs little beyond its bytes.
    const auto longLine = [](const std::string& address, std::size_t bytes) {
        // The length comes out as exactly bytes: the address, 2 for " a", bytes - address - 3 for
        // the x's and 1 for "z". bytes must be at least the address's length plus 3, or the
        // unsigned subtraction wraps.
        return address + " a" + std::string(bytes - address.size() - 3, 'x') + "z";
    };
    struct Row
    {
        const char* name;
        std::string prefix;
        std::vector<std::string> lines;
        const char* end;
    };
    std::vector<Row> rows;
    {
        // A long line, then short lines around the first chunk's end, one of which has its
        // "\r\n" across it.
        Row row{"straddle.txt", "", {longLine("/start", chunk - 3000)}, "\r\n"};
        std::size_t size = row.lines[0].size() + 2;
        for (int i = 0; size < chunk + 3000; ++i)
        {
            std::string line = "/s/" + std::to_string(i) + " " + std::to_string(i);
            // With 30 bytes left in the chunk, the line gets "/pad" and 25 blanks, 29 characters,
            // so "\r" is the 30th and "\n" opens the next chunk. The other lines take at most
            // about a dozen bytes with their ending, so they can't jump over the 40-byte window,
            // and enough room remains for "/pad". Afterwards size is past the chunk, so this
            // happens once.
            if (size < chunk && chunk - size <= 40)
                line = "/pad" + std::string(chunk - 1 - size - 4, ' '); // its "\r" the chunk's last byte
            size += line.size() + 2;
            row.lines.push_back(line);
        }
        rows.push_back(row);
    }
    rows.push_back({"bom-long.txt", "\xEF\xBB\xBF", {longLine("/first", chunk + 5000), "/b 2"}, "\n"});
    rows.push_back({"long.txt", "", {"/a 1", longLine("/long", 2 * chunk + 777), "/c 3", longLine("/l2", 5 * chunk / 2)}, "\r"});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string bytes = row.prefix;
        for (const std::string& line : row.lines)
            bytes += line + row.end;
        const std::string path = pathOf(std::string("chunks/") + row.name);
        WriteBytes(path, bytes);
        const OscBundle read = OscHelper::CreateFromTextFile(File(String(path.c_str())));
        StringArray lines;
        for (const std::string& line : row.lines)
            lines.PushBack(String(line.c_str()));
        // The expected bundle is built from the lines in memory, where no file reader or chunk
        // takes part, so a difference points to how the file was cut up.
        const OscBundle expected = OscHelper::CreateFromText(lines);
        ASSERT_EQ(read.GetNumElements(), row.lines.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, megabytes long,
        // when they differ.
        EXPECT_TRUE(Describe(read) == Describe(expected));
    }
}

TEST(OscHelperText, UnreadableFilesRaise)
{
    const osc_test::QuietLog quiet;
    EXPECT_THROW(OscHelper::CreateFromTextFile(File(String(pathOf("missing.txt").c_str()))),
                 kel::exceptions::NoSuchFile);
    EXPECT_THROW(OscHelper::CreateFromCollFile(File(String(pathOf("missing.coll").c_str()))),
                 kel::exceptions::NoSuchFile);

    // A pipe exists but isn't a regular file. Nothing writes to it, so a reader that opened it in
    // the usual blocking way would hang here; the refusal has to come first.
    const std::string fifo = pathOf("pipe");
    File(String(fifo.c_str())).CreateDirectoryFor();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        OscBundle (*read)(const File&);
        unsigned long line;
    } readers[] = {{&OscHelper::CreateFromTextFile, 152}, {&OscHelper::CreateFromCollFile, 210}};
    for (const auto& reader : readers)
    {
        try
        {
            reader.read(File(String(fifo.c_str())));
            ADD_FAILURE() << "no exception";
        }
        catch (const kel::exceptions::UnsupportedFile& e)
        {
            EXPECT_EQ(e.GetLocation().GetFile(), "KelOscHelper");
            // Each reader raises from its own place in KelOscHelper, so the two expected numbers
            // differ and follow edits to that source.
            EXPECT_EQ(e.GetLocation().GetLine(), reader.line);
        }
    }
}

TEST(OscHelperText, CollFileKeepsWhatFollowsTheFirstComma)
{
    const std::string path = pathOf("read.coll");
    // What stands before the first comma is ignored, even "# 5", so that line is no comment here.
    // A line without a comma is skipped, and so is "3,;", which has nothing left. "2, /b 2, 3;" is
    // cut at its first comma, so the later one stays in the word "2,".
    WriteBytes(path, "1, /a 1;\nno comma here\n2, /b 2, 3;\n\n3,;\r\n 4 , /c \"x,y\";\n# 5, /d 4;");
    EXPECT_EQ(Describe(OscBundle::CreateFromCollFile(File(String(path.c_str())))),
              "[1] </a 1 :i> </b \"2,\" 3 :si> </c \"x,y\" :s> </d 4 :i>");
}

TEST(OscBundleFiles, TextFileLayout)
{
    OscBundle bundle;
    bundle.AddNewMessage("/a", 1);
    bundle.AddNewMessage("/b", 2);
    const std::string given = pathOf("out/deeper/preset");
    // The name has no extension and its folders don't exist yet: the text writer adds ".txt" and
    // makes the folders. The header line still quotes the name as given.
    ASSERT_TRUE(bundle.SaveAsTextFile(File(String(given.c_str())), Overwrite::No, String(";")));
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(given + ".txt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "# File \"" + given + "\"");
    EXPECT_EQ(lines[1].rfind("# Exported by ", 0), 0u);
    EXPECT_NE(lines[1].find('@'), std::string::npos);
    EXPECT_EQ(lines[2].substr(0, 2), "# ");
    EXPECT_EQ(lines[3], "/a 1;");
    EXPECT_EQ(lines[4], "/b 2");
    const std::string bytes = kel_test::ReadFileBytes(given + ".txt");
    // These 11 bytes are the whole tail of the file: the separator stands between messages, so the
    // last one has neither a semicolon nor a line feed after it.
    EXPECT_EQ(bytes.substr(bytes.size() - 11), "\n/a 1;\n/b 2");

    // A nested bundle's messages stand on lines of their own; with a line-feed end of line the
    // separator is that one line feed.
    OscBundle nested;
    nested.AddNewMessage("/c", 3);
    nested.AddNewMessage("/d", 4);
    bundle.Add(nested);
    const std::string plain = pathOf("plain.txt");
    ASSERT_TRUE(bundle.SaveAsTextFile(File(String(plain.c_str())), Overwrite::No, String::NewLine()));
    const std::string text = kel_test::ReadFileBytes(plain);
    EXPECT_EQ(text.substr(text.find("/a 1")), "/a 1\n/b 2\n/c 3\n/d 4");
}

TEST(OscBundleFiles, CollFileLayout)
{
    OscBundle bundle;
    bundle.AddNewMessage("/a", 1);
    OscBundle nested;
    nested.AddNewMessage("/b", 2);
    bundle.Add(nested);
    const std::string path = pathOf("layout.coll");
    File(String(path.c_str())).CreateDirectoryFor();
    ASSERT_TRUE(bundle.SaveAsCollFile(File(String(path.c_str())), Overwrite::No));
    // Unlike the text form, there is no header, and the last line ends with ";\n" too. The
    // numbering runs on through the nested bundle's message.
    EXPECT_EQ(kel_test::ReadFileBytes(path), "1, /a 1;\n2, /b 2;\n");
    EXPECT_EQ(Describe(OscBundle::CreateFromCollFile(File(String(path.c_str())))), "[1] </a 1 :i> </b 2 :i>");

    // No extension is added and no folder made: a missing folder is a failure.
    const osc_test::QuietLog quiet;
    EXPECT_EQ(FailureOf([&] { bundle.SaveAsCollFile(File(String(pathOf("nowhere/x.coll").c_str())), Overwrite::No); })
                  .message,
              "Could not open file \"" + pathOf("nowhere/x.coll") + "\". Unsupported format? (No such file or directory)");
    const std::string bare = pathOf("bare");
    ASSERT_TRUE(bundle.SaveAsCollFile(File(String(bare.c_str())), Overwrite::No));
    EXPECT_EQ(kel_test::ReadFileBytes(bare), "1, /a 1;\n2, /b 2;\n");
}

TEST(OscBundleFiles, WritersThatCannotWriteAnswerFalse)
{
    const std::string blocker = pathOf("blocker");
    WriteBytes(blocker, "a file where a folder should be");
    OscBundle bundle;
    bundle.AddNewMessage("/a", 1);
    const osc_test::QuietLog quiet;
    for (const char* name : {"/x.txt", "/x.coll", "/x.osc"})
    {
        // A writer may answer false or raise, depending on where it finds that the folder is a
        // plain file. Both count as not written; a true answer fails the row.
        bool written = true;
        try
        {
            written = bundle.SaveAs(File(String((blocker + name).c_str())), Overwrite::No);
        }
        catch (const kel::Exception&)
        {
            written = false;
        }
        EXPECT_FALSE(written) << name;
    }
}

TEST(OscBundleFiles, BinaryFileIsOneBundlePacketReadByOscpack)
{
    OscBundle single;
    single.AddNewMessage("/one", 1.5f);
    single.SetTimeTag(12345);
    const std::string path = pathOf("single.osc");
    File(String(path.c_str())).CreateDirectoryFor();
    ASSERT_TRUE(single.SaveAsBinaryFile(File(String(path.c_str())), Overwrite::No));
    const std::string bytes = kel_test::ReadFileBytes(path);
    EXPECT_EQ(bytes, osc_test::Written(single));
    EXPECT_EQ(describeWithOscpack(bytes), "#12345 /one:f");
    EXPECT_EQ(Describe(OscBundle::CreateFromBinaryFile(File(String(path.c_str())))), "[12345] </one 1.5 :f>");

    const std::string awkward = pathOf("awkward.OSC");
    // The upper-case extension still picks the binary writer. Unlike the text forms, the packet
    // keeps the booleans as 'T' and 'F', 2.0 as a float and the nested bundle as a bundle.
    ASSERT_TRUE(awkwardBundle().SaveAs(File(String(awkward.c_str())), Overwrite::No));
    EXPECT_EQ(describeWithOscpack(kel_test::ReadFileBytes(awkward)), "#1 /text:sssss /numbers:iiiTFff{bundle} /last:i");
    // The file must read as the same bytes do from memory. The two Written calls make separate
    // temporaries, one for the pointer and one for the size; both live until CreateFromData
    // returns.
    EXPECT_EQ(Describe(OscBundle::CreateFrom(File(String(awkward.c_str())))),
              Describe(OscHelper::CreateFromData(osc_test::Written(awkwardBundle()).data(),
                                                 osc_test::Written(awkwardBundle()).size())));
}

TEST(OscBundleFiles, TextFormsRoundTrip)
{
    // The names cover a mixed-case extension, an unknown one, which is kept as it is, and none,
    // where ".txt" is added and the file has to be read back under that longer name.
    for (const char* name : {"round.txt", "round.Coll", "round.dat", "bare"})
    {
        const File file(String(pathOf(name).c_str()));
        ASSERT_TRUE(awkwardBundle().SaveAs(file, Overwrite::No)) << name;
        const bool bare = std::string(name) == "bare";
        const File written = bare ? File(String(pathOf("bare.txt").c_str())) : file;
        EXPECT_EQ(Describe(OscBundle::CreateFrom(written)), awkwardReadBack) << name;
        if (bare)
            continue;
        // The line breaks inside the strings never split a line.
        const std::string bytes = kel_test::ReadFileBytes(pathOf(name));
        // Only "\r" can be checked this way, since "\n" rightly ends the lines. The one in
        // "cr\rhere" must have been written as an escape.
        EXPECT_EQ(bytes.find('\r'), std::string::npos) << name;
    }
}

TEST(OscBundleFiles, OverwritePolicy)
{
    OscBundle bundle;
    bundle.AddNewMessage("/a", 1);
    const File file(String(pathOf("policy.txt").c_str()));
    ASSERT_TRUE(bundle.SaveAs(file, Overwrite::No));
    const osc_test::QuietLog quiet;
    // Without permission to overwrite, an existing file raises instead of giving false, and the
    // check below shows that nothing was moved to the Trash on the way.
    const auto failure = FailureOf([&] { bundle.SaveAs(file, Overwrite::No); });
    EXPECT_EQ(failure.message.rfind("File already exists ", 0), 0u);
    EXPECT_EQ(trashedCount("policy"), 0);
    // The second message makes the new content differ from the old, so the final read shows that
    // the file was really replaced.
    bundle.AddNewMessage("/b", 2);
    ASSERT_TRUE(bundle.SaveAs(file, Overwrite::Yes));
    // Overwriting moves the earlier file to the Trash instead of erasing it. The count goes by the
    // prefix "policy", so another trashed file whose name starts that way would upset it.
    EXPECT_EQ(trashedCount("policy"), 1);
    EXPECT_EQ(Describe(OscBundle::CreateFrom(file)), "[1] </a 1 :i> </b 2 :i>");
}
