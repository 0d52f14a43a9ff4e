/*
 * Checks how kel::String classifies and reads numeric and boolean texts, and how it writes bytes
 * and integers in hexadecimal. Classifying and reading are tested apart because they follow
 * different rules: "12abc" is no number yet reads as 12, and "0X1F" fails the grammar that "0x1A"
 * passes. Expected values come from tables or from Python and printf, run as outside programs
 * through kel_test. In the Python checks each input travels as one argument and comes back as one
 * printed line, so inputs and answers are matched by index.
 */
#include "text/KelString.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using kel::String;

namespace
{
/** One line of output per argument, from a Python expression of x. */
std::vector<std::string> pythonLines(const std::string& expression, const std::vector<std::string>& args)
{
    // The expression is pasted in as code and sees x as a string, so it must do its own
    // conversion. The inputs go in as arguments rather than into the script, so blanks, tabs and
    // line ends in them need no escaping.
    const std::string script = "import sys\nfor x in sys.argv[1:]:\n    print(" + expression + ")\n";
    int status = -1;
    const auto lines = kel_test::SplitLines(kel_test::RunPython(script, args, &status));
    // These checks do not stop the test, so a mismatch is reported here and the caller still gets
    // the lines that were read.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines.size(), args.size());
    return lines;
}
} // namespace

TEST(StringTests, ClassifyByTheirOwnGrammar)
{
    struct Row
    {
        const char* text;
        // A point needs a digit on one side at least, and an exponent needs a digit after it. The
        // hexadecimal prefix must have a small x, and "0x" passes even with nothing behind it.
        bool number;
        // True for a number whose value is whole and lies from -2^63 up to, but not including,
        // 2^63. The notation does not matter: "1e5" and "3.0" are whole, while 9.3e18 is too
        // large.
        bool isInt;
        // True for one or more decimal digits and nothing else, whatever the size. That is why
        // 9223372036854775808 is a digit text but not an integer.
        bool digit;
    };
    const Row rows[] = {
        {"", false, false, false},
        {"0x", true, true, false},
        {"0xFF", true, true, false},
        {"0x1A", true, true, false},
        {"0X1F", false, false, false},
        {"0xFG", false, false, false},
        {"-.5", true, false, false},
        {"1.", true, true, false},
        {".", false, false, false},
        {"+", false, false, false},
        {"1e5", true, true, false},
        {"1e", false, false, false},
        {"e5", false, false, false},
        {"1e+5", true, true, false},
        {"1e5e3", false, false, false},
        {"--1", false, false, false},
        {"1.2.3", false, false, false},
        {"1-2", true, true, false}, // a sign may stand anywhere in a part; read as 1
        {"5-", true, true, false},
        {"1.5e3.5", true, true, false}, // read as 1500
        {" 1", false, false, false},
        {"12a", false, false, false},
        {"3", true, true, true},
        {"123", true, true, true},
        {"007", true, true, true},
        {"-1", true, true, false},
        {"3.0", true, true, false},
        {"3.5", true, false, false},
        {"1e2", true, true, false},
        {"1e400", true, true, false},  // the reading fails, so the value is 0
        {"1e-400", true, true, false}, // the same on underflow
        {"9.3e18", true, false, false},
        {"9.2e18", true, true, false},
        {"-9223372036854775808", true, true, false},
        {"9223372036854775808", true, false, true},
        {"99999999999", true, true, true},
        {"inf", false, false, false},
        {"nan", false, false, false},
    };
    for (const auto& row : rows)
    {
        const String text(row.text);
        EXPECT_EQ(text.IsNumber(), row.number) << '"' << row.text << '"';
        EXPECT_EQ(text.IsInt(), row.isInt) << '"' << row.text << '"';
        EXPECT_EQ(text.IsDigit(), row.digit) << '"' << row.text << '"';
    }

    struct BooleanRow
    {
        const char* text;
        bool isBoolean;
        bool value;
    };
    // The whole text has to match, so "01" and "TRUE " with its blank are not booleans. A text
    // that is no boolean has the value false, so the value alone cannot tell "yes" from "0";
    // IsBoolean has to be asked first.
    const BooleanRow booleans[] = {
        {"TRUE", true, true}, {"True", true, true},  {"true", true, true},   {"False", true, false},
        {"false", true, false}, {"1", true, true},   {"0", true, false},     {"01", false, false},
        {"yes", false, false}, {"on", false, false}, {"TRUE ", false, false}, {"", false, false},
    };
    for (const auto& row : booleans)
    {
        EXPECT_EQ(String(row.text).IsBoolean(), row.isBoolean) << '"' << row.text << '"';
        EXPECT_EQ(String(row.text).GetBooleanValue(), row.value) << '"' << row.text << '"';
    }

    // The C-text comparisons stop at a NUL byte.
    String withNul("true");
    withNul.Append('\0');
    withNul.Append('x');
    // The text is 6 bytes long here, but only the 4 bytes before the NUL take part in the
    // comparison.
    EXPECT_TRUE(withNul.IsBoolean());
    EXPECT_TRUE(withNul.GetBooleanValue());
}

TEST(StringNumbers, ReadPrefixesAndRejectWhatDoesNotFit)
{
    struct IntRow
    {
        const char* text;
        // The smallest value is spelled -2147483647 - 1 in the table because the literal
        // 2147483648 does not fit an int.
        int value;
    };
    // Leading white space and one sign are accepted, then digits are read up to the first other
    // byte: "1e2" gives 1 and "0x1A" gives 0, because reading stops at the x. A value outside the
    // int range gives 0, not the nearest limit, so 2147483647 is read but 2147483648 is not.
    const IntRow ints[] = {
        {"42", 42},   {"-7", -7},      {" 8", 8},     {"\t+9", 9},         {"12abc", 12},
        {"abc", 0},   {"", 0},         {"3.9", 3},    {"1e2", 1},          {"0x1A", 0},
        {"99999999999", 0},            {"2147483647", 2147483647},         {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},              {"-2147483649", 0}, {"- 1", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& row : ints)
        EXPECT_EQ(String(row.text).GetIntValue(), row.value) << '"' << row.text << '"';

    struct DoubleRow
    {
        const char* text;
        double value;
    };
    // Unlike the integer reading, this one takes exponents and hexadecimal: "0x1p-2" is 1 * 2^-2 =
    // 0.25. An exponent without digits is dropped, so "1e" gives 1. Overflow and underflow both
    // give 0, whereas a written "-inf" does give infinity.
    const DoubleRow doubles[] = {
        {"2.5", 2.5},    {"1e3", 1000.0}, {"0x10", 16.0}, {"abc", 0.0}, {"", 0.0},       {"1e400", 0.0},
        {"-1e400", 0.0}, {"1e-400", 0.0}, {"3.5kg", 3.5}, {"0x1p-2", 0.25}, {".5.5", 0.5}, {"1e", 1.0},
        {"-inf", -HUGE_VAL},
    };
    // The comparison is by ==, so 0.0 and -0.0 count as equal and the sign of a zero is not
    // checked.
    for (const auto& row : doubles)
        EXPECT_EQ(String(row.text).GetDoubleValue(), row.value) << '"' << row.text << '"';
    // NaN is unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(String("nan").GetDoubleValue()));
}

TEST(StringNumbers, AgreeWithPythonOnWholeNumericTexts)
{
    // Python's int() raises on trailing text such as "12abc" and has no upper limit, so this list
    // keeps to whole numeric texts within the int range.
    const std::vector<std::string> integers = {"0",           "42",          "-7",        "+15",       " 8",
                                               "2147483647",  "-2147483648", "000123",    "-0",        "\t31\n",
                                               "1000000000"};
    const auto intLines = pythonLines("int(x)", integers);
    // Both sides are compared as printed integers, so "+15", "000123" and "-0" have to come out as
    // 15, 123 and 0.
    for (size_t i = 0; i < intLines.size(); ++i)
        EXPECT_EQ(std::to_string(String(integers[i].c_str()).GetIntValue()), intLines[i]) << integers[i];

    const std::vector<std::string> reals = {
        "2.5",        "1e3",       "-.5",      "1.",        "1e+5",       "-0.0",  "0.1",   "123456789.123456789",
        "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-300", "  3.25", "7E-3",  "inf",
        "-Infinity",  "3.0",       "3.5",      "9.3e18",    "9.2e18",     "-9223372036854775808", "1e2", "-25e-1"};
    // repr() prints enough digits for strtod to get back exactly the same double, which allows the
    // exact comparison below.
    const auto values = pythonLines("repr(float(x))", reals);
    // The same condition as for IsInt. For an infinity is_integer() is already False, so the range
    // is not looked at.
    const auto wholes = pythonLines("float(x).is_integer() and -2**63 <= float(x) < 2**63", reals);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const String text(reals[i].c_str());
        const double expected = std::strtod(values[i].c_str(), nullptr);
        EXPECT_EQ(text.GetDoubleValue(), expected) << reals[i];
        // Python accepts more than the grammar does, for instance "inf" and "  3.25" with its
        // blanks. Those texts are compared by value only.
        if (text.IsNumber())
        {
            EXPECT_EQ(text.IsInt() ? "True" : "False", wholes[i]) << reals[i];
        }
    }

    // Plain numeric texts that Python reads are numbers by the grammar.
    for (const char* plain : {"2.5", "1e3", "-.5", "1.", "1e+5", "-0.0", "7E-3", "9.3e18"})
        EXPECT_TRUE(String(plain).IsNumber()) << plain;
}

TEST(StringNumbers, ReadingIgnoresTheProcessLocale)
{
    // A failed setlocale leaves the locale as it was, so skipping here has nothing to restore.
    if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no French locale";
    const double value = String("2.5").GetDoubleValue();
    const double comma = String("2,5").GetDoubleValue();
    // The locale belongs to the whole process, so it is put back before the checks. With a French
    // decimal comma "2,5" would read as 2.5; the expected 2.0 shows that reading stopped at the
    // comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(comma, 2.0);
}

TEST(StringHexadecimal, AgreesWithPythonAndPrintf)
{
    const unsigned char sample[] = {0x00, 0xAB, 0x10, 0xFF};
    // The last argument is the number of bytes in a group, and 0 means no blanks at all. Groups
    // are counted from the left, so 4 bytes in groups of 3 leave a single byte at the end. A count
    // of zero or less gives the empty text.
    EXPECT_EQ(String::ToHexString(sample, 4, 2).GetStdString(), "00ab 10ff");
    EXPECT_EQ(String::ToHexString(sample, 4, 0).GetStdString(), "00ab10ff");
    EXPECT_EQ(String::ToHexString(sample, 4, 3).GetStdString(), "00ab10 ff");
    EXPECT_EQ(String::ToHexString(sample, 0, 2).GetStdString(), "");
    EXPECT_EQ(String::ToHexString(sample, -3, 2).GetStdString(), "");

    unsigned char bytes[37];
    // A fixed seed gives the same bytes in every run. The bytes are taken from bit 16 upwards
    // because the low bits of such a generator repeat after a short period.
    unsigned int seed = 12345;
    for (auto& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    const std::string hex = String::ToHexString(bytes, sizeof(bytes), 0).GetStdString();
    std::vector<std::string> args;
    // 37 is prime, so sizes 2 to 36 all leave a short last group; 37 and 40 hold everything in one
    // group.
    const std::vector<int> groups = {0, 1, 2, 3, 4, 5, 16, 36, 37, 40};
    for (int g : groups)
        args.push_back(std::to_string(g));
    // The negative count makes Python group from the left, as ToHexString does. A positive one
    // would put the short group first.
    const auto lines = pythonLines("bytes.fromhex('" + hex + "').hex(' ', -int(x)) if int(x) > 0 else bytes.fromhex('" +
                                       hex + "').hex()",
                                   args);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(String::ToHexString(bytes, sizeof(bytes), groups[i]).GetStdString(), lines[i]) << groups[i];

    const int values[] = {0, 1, 9, 10, 15, 16, 255, 4096, 0x7fffffff, -1, -16, -2147483647 - 1, 48879};
    for (int v : values)
    {
        // Negative values go to printf as their 32-bit pattern: -1 becomes 4294967295 and has to
        // be written as FFFFFFFF.
        const std::string unsignedText = std::to_string(static_cast<unsigned int>(v));
        EXPECT_EQ(String::Int2Hexa(v, true).GetStdString(), kel_test::RunProgram({"printf", "%X", unsignedText}))
            << v;
        EXPECT_EQ(String::Int2Hexa(v, false).GetStdString(), kel_test::RunProgram({"printf", "%x", unsignedText}))
            << v;
    }
}
