/*
 * Checks the texts a String makes from integers, booleans and floating-point numbers, with a count
 * of decimals or a printf format. Doubles take one of three routes: general notation for 0
 * decimals, a scaled and rounded integer for 1 to 6, and fixed notation for more decimals or for
 * values too large to scale. A Python script repeats these rules as an independent reference, and
 * known texts fix the edge cases. Further tests require short results without heap use and a
 * decimal point whatever the process locale.
 */
#include "text/KelString.h"

#include "AllocationCount.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <vector>

using kel::String;

TEST(StringIntegers, WritesDecimalTextOfEveryWidth)
{
    EXPECT_EQ(String(0).GetStdString(), "0");
    EXPECT_EQ(String(20).GetStdString(), "20");
    EXPECT_EQ(String(21).GetStdString(), "21");
    EXPECT_EQ(String(-5).GetStdString(), "-5");
    EXPECT_EQ(String(0u).GetStdString(), "0");
    EXPECT_EQ(String(-1).GetStdString(), "-1");
    EXPECT_EQ(String(1000000).GetStdString(), "1000000");
    // The lowest value of a signed type has no positive counterpart in that type, so a conversion
    // that simply negated it first would overflow.
    EXPECT_EQ(String(std::numeric_limits<int>::min()).GetStdString(), "-2147483648");
    EXPECT_EQ(String(std::numeric_limits<int>::max()).GetStdString(), "2147483647");
    EXPECT_EQ(String(4294967295u).GetStdString(), "4294967295");
    EXPECT_EQ(String(std::numeric_limits<long>::min()).GetStdString(), "-9223372036854775808");
    EXPECT_EQ(String(std::numeric_limits<long long>::min()).GetStdString(), "-9223372036854775808");
    EXPECT_EQ(String(std::numeric_limits<unsigned long>::max()).GetStdString(), "18446744073709551615");
    EXPECT_EQ(String(std::numeric_limits<unsigned long long>::max()).GetStdString(), "18446744073709551615");
    // Covers zero, both signs and the step from one digit to two against the standard library's
    // text.
    for (int i = -30; i <= 30; ++i)
        EXPECT_EQ(String(i).GetStdString(), std::to_string(i));
}

TEST(StringBooleans, AreTrueAndFalse)
{
    EXPECT_EQ(String(true).GetStdString(), "true");
    EXPECT_EQ(String(false).GetStdString(), "false");
}

namespace
{
std::string hexOf(double x)
{
    char buffer[64];
    // Hexadecimal notation carries a double exactly, so Python starts from the same bits and a
    // difference can come just from the formatting.
    std::snprintf(buffer, sizeof(buffer), "%a", x);
    return buffer;
}

/** Python's reading of the number texts: '%g', '%.*f' and the rounded digit loop. */
const char* const pythonOracle = R"PY(
import sys
def text(x, n):
    if n == 0:
        return '%g' % x
    if 1 <= n <= 6 and -1e20 < x < 1e20:
        scaled = abs(x) * 10**n + 0.5
        if scaled < 2**63:
            v = str(int(scaled)).rjust(n + 1, '0')
            s = v[:-n] + '.' + v[-n:]
            return ('-' + s) if x < 0 else s
    return '%.*f' % (n, x)
for line in sys.stdin.read().split():
    h, n = line.split(',')
    print(text(float.fromhex(h), int(n)))
)PY";
} // namespace

TEST(StringDoubles, MatchPythonOverATableOfValues)
{
    const double values[] = {0.0,
                             -0.0,
                             0.125,
                             -0.125,
                             0.5,
                             2.5,
                             5.0,
                             2.71828,
                             3.14159,
                             -0.001,
                             1.5,
                             0.1,
                             100.0,
                             1.234567e6,
                             1e-5,
                             123456.789,
                             -98765.4321,
                             1e15,
                             -1e15,
                             9.99999e19,
                             1e20,
                             -1e20,
                             1e21,
                             1e300,
                             -1e300,
                             4.9e-324,
                             2.2250738585072014e-308,
                             1e-310,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             0.005,
                             0.015,
                             1.0005,
                             44100.0,
                             48000.5,
                             -273.15,
                             9223372036854.775807,
                             0.9999995,
                             0.99999949999,
                             // Fixed texts of 64 characters (the stack area) with 7 decimals, 65 and more.
                             1e55,
                             -1e55,
                             1e56};
    // Picks each route: 0 for general notation, 1 to 6 for the rounded integer, 7 and 10 for fixed
    // notation.
    const unsigned int decimals[] = {0, 1, 2, 3, 4, 5, 6, 7, 10};

    std::string input;
    std::vector<std::string> ours;
    for (double x : values)
        for (unsigned int n : decimals)
        {
            // Input lines and our own texts are collected in the same order, as the results are
            // later matched by index alone.
            input += hexOf(x) + "," + std::to_string(n) + "\n";
            ours.push_back(String(x, n).GetStdString());
        }

    int status = 0;
    // The script is run once for the whole table. For 1 to 6 decimals it scales, adds 0.5 and cuts
    // off the fraction, unless the scaled value reaches 2^63; then it falls back to fixed
    // notation.
    const auto expected = kel_test::SplitLines(
        kel_test::RunProgram({"/usr/bin/python3", "-c", pythonOracle}, &status, input));
    // If the interpreter fails or returns another number of lines, the comparison by index would
    // mean nothing, so the test stops here.
    ASSERT_EQ(status, 0);
    ASSERT_EQ(expected.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], expected[i]) << "case " << i << ": " << kel_test::SplitLines(input)[i];
}

TEST(StringDoubles, KnownTexts)
{
    EXPECT_EQ(String(0.0).GetStdString(), "0");
    EXPECT_EQ(String(1.5, 3).GetStdString(), "1.500");
    // The sign comes from the value, not from the rounded digits: -0.001 is below zero and keeps
    // its minus although the digits are 0.00. Negative zero is not below zero, so the next text
    // has none.
    EXPECT_EQ(String(-0.001, 2).GetStdString(), "-0.00");
    EXPECT_EQ(String(-0.0, 2).GetStdString(), "0.00");
    // Scaled, 0.125 is 12.5; adding 0.5 and cutting gives 13. Plain "%.2f" would give 0.12 here,
    // because it rounds an exact tie to the even digit.
    EXPECT_EQ(String(0.125, 2).GetStdString(), "0.13");
    EXPECT_EQ(String(0.5, 2).GetStdString(), "0.50");
    EXPECT_EQ(String(5.0, 1).GetStdString(), "5.0");
    EXPECT_EQ(String(2.71828, 3).GetStdString(), "2.718");
    EXPECT_EQ(String(3.14159, 0).GetStdString(), "3.14159");
    EXPECT_EQ(String(1.234567e6).GetStdString(), "1.23457e+06");
    EXPECT_EQ(String(1e-5).GetStdString(), "1e-05");
    EXPECT_EQ(String(std::nan("")).GetStdString(), "nan");
    EXPECT_EQ(String(-std::numeric_limits<double>::infinity()).GetStdString(), "-inf");
    EXPECT_EQ(String(1e21, 2).GetStdString(), "1000000000000000000000.00");
    EXPECT_EQ(String(1e20, 7).GetStdString(), "100000000000000000000.0000000");
    // Scaled magnitude beyond 64 bits: the fixed-notation path with the same decimals.
    EXPECT_EQ(String(1e15, 6).GetStdString(), "1000000000000000.000000");
    // The whole text, not cut at 48 characters.
    EXPECT_EQ(String(1e300, 2).GetLength(), 304u);
    EXPECT_EQ(String(2.5f).GetStdString(), "2.5");
    EXPECT_EQ(String(0.1f, 3).GetStdString(), "0.100");

    // Decimals past the 1074th of a double are all zero: larger counts are capped there.
    const std::string smallest = String(5e-324, 1074).GetStdString();
    // "0." and 1074 decimals.
    EXPECT_EQ(smallest.size(), 1076u);
    EXPECT_EQ(smallest.substr(1071), "65625"); // python3: format(5e-324, '.1074f')
    // The last four counts do not fit in an int and could turn into negative precisions, so the
    // cap has to be applied while the count is still unsigned.
    for (unsigned int n : {1075u, 4096u, 0x7fffffffu, 0x80000000u, 0x80000005u, 0xffffffffu})
    {
        EXPECT_EQ(String(0.5, n).GetStdString(), "0." + std::string("5") + std::string(1073, '0')) << n;
        EXPECT_EQ(String(5e-324, n).GetStdString(), smallest) << n;
        // "-2." takes 3 characters and the decimals 1074.
        EXPECT_EQ(String(-2.5f, n).GetLength(), 1077u) << n;
    }
}

TEST(StringDoubles, ShortTextsAllocateNothing)
{
    // Every path formats on the stack; texts of up to 15 bytes then live in the string itself.
    const double values[] = {1.234567e6, -273.15, 1e-5, 0.1, 1e300, -std::numeric_limits<double>::infinity(),
                             std::nan("")};
    // One count for each route, so that none of them can use the heap unnoticed.
    const unsigned int decimals[] = {0, 2, 8};
    for (double x : values)
        for (unsigned int n : decimals)
        {
            // Read directly before the construction, so that the difference covers the String
            // alone.
            const long before = kel_test::AllocationsOfThisThread();
            const String text(x, n);
            // Longer results may need the heap for the text itself and are not checked.
            if (text.GetLength() <= 15)
            {
                EXPECT_EQ(kel_test::AllocationsOfThisThread(), before) << x << " " << n << ": " << text.GetStdString();
            }
        }
}

TEST(StringDoubles, IgnoreTheProcessLocale)
{
    // A host may switch LC_NUMERIC to a comma locale; number texts must not follow.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    // The second locale is tried if the first is not installed. A failed call changes nothing, so
    // skipping here leaves the locale as it was.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no comma locale installed";
    EXPECT_EQ(String(1.5).GetStdString(), "1.5");
    EXPECT_EQ(String(1.5, 8).GetStdString(), "1.50000000");
    EXPECT_EQ(String(1.5, String("%.2f")).GetStdString(), "1.50");
    // The locale belongs to the whole process and has to be put back for the tests that follow.
    // The checks above are EXPECTs, so a failed one does not leave before this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StringFormats, ArePrintfInTheCLocaleAndUnbounded)
{
    EXPECT_EQ(String(7, String("%02d")).GetStdString(), "07");
    EXPECT_EQ(String(7u, String("%03u")).GetStdString(), "007");
    EXPECT_EQ(String(3.14159, String("%.2f")).GetStdString(), "3.14");
    EXPECT_EQ(String(2.5f, String("%.1f")).GetStdString(), "2.5");
    // Longer than the 56-byte stack area: formatted again on the heap.
    const String huge(1e300, String("%.2f"));
    // Room for the 304 characters of this text: 301 digits, the point and 2 decimals.
    char expected[512];
    // Unlike String, snprintf follows the process locale, so this comparison relies on the locale
    // having a decimal point.
    std::snprintf(expected, sizeof(expected), "%.2f", 1e300);
    EXPECT_EQ(huge.GetStdString(), expected);
    // The same second formatting for an integer, at 60 characters just past the stack area.
    EXPECT_EQ(String(1, String("%060d")).GetLength(), 60u);
}
