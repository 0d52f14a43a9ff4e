/*
 * Checks the texts that StringFormatting writes for levels, durations, file sizes, frequencies and
 * counts. Tables of literals go through expectRows; longer lists of values go through texts() to a
 * Python script that works out the expected text, and its lines are matched with the values by
 * index. The tables also hold infinities, NaN and numbers too large for an integer, because
 * several formats cut or split the value into whole numbers and need another way out for these.
 */
#include "text/KelStringFormatting.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using kel::String;
using kel::StringFormatting;

namespace
{
const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Wraps a plain number in the duration type. msecToString is called with both forms and has to
// write the same text for them.
StringFormatting::Milliseconds ms(double value)
{
    return StringFormatting::Milliseconds(value);
}

// Runs body once for each argument, with x already converted to a float. The body lands inside a
// Python for loop, so each of its lines must start with four blanks, and it must print exactly one
// line per argument.
std::vector<std::string> pythonLines(const std::string& body, const std::vector<std::string>& args)
{
    const std::string script = "import sys, math\nfor arg in sys.argv[1:]:\n    x = float(arg)\n" + body;
    int status = -1;
    const auto lines = kel_test::SplitLines(kel_test::RunPython(script, args, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines.size(), args.size());
    return lines;
}

std::vector<std::string> texts(const std::vector<double>& values)
{
    std::vector<std::string> result;
    // The longest text of this format is 24 characters: a sign, 17 digits, a point and an exponent
    // such as e-308.
    char buffer[64];
    for (double v : values)
    {
        // 17 significant digits identify a double exactly, so Python computes with the same value
        // as the C++ code.
        std::snprintf(buffer, sizeof(buffer), "%.17g", v);
        result.push_back(buffer);
    }
    return result;
}

struct Row
{
    // The formatting call runs while the table is being built, so expectRows only compares
    // finished texts.
    String result;
    const char* expected;
};

void expectRows(const std::vector<Row>& rows)
{
    // The row number in a failure message counts from 0.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].result.GetStdString(), rows[i].expected) << "row " << i;
}
} // namespace

// Values other than zero carry a sign, plus included. An exact zero of either sign is written as a
// bare "0" whatever the decimals, but -0.04 with one decimal stays "-0.0", because the value is
// tested and not the rounded text.
TEST(StringFormattingLevels, WriteSignMagnitudeAndUnit)
{
    // The second argument is the number of decimals. With 0 the value is cut towards zero, so 6.9
    // gives +6 and -6.9 gives -6; with -1 it is written with the digits it needs, as in +0.25. 3e9
    // is beyond a 32-bit int and still comes out in full, while 1e300 and the infinities are
    // written as floating-point texts.
    expectRows({
        {StringFormatting::dBToString(0.0, 2, true), "0 dB"},
        {StringFormatting::dBToString(-0.0, 2, true), "0 dB"},
        {StringFormatting::dBToString(0.0, 2, false), "0"},
        {StringFormatting::dBToString(-3.5, 1, true), "-3.5 dB"},
        {StringFormatting::dBToString(6.0, 0, true), "+6 dB"},
        {StringFormatting::dBToString(6.9, 0, false), "+6"},
        {StringFormatting::dBToString(-6.9, 0, false), "-6"},
        {StringFormatting::dBToString(0.25, -1, false), "+0.25"},
        {StringFormatting::dBToString(-0.04, 1, true), "-0.0 dB"},
        {StringFormatting::dBToString(1.0f, 2, true), "+1.00 dB"},
        {StringFormatting::dBToString(-120, 0, true), "-120 dB"},
        // Silence and other values outside any integer.
        {StringFormatting::dBToString(-inf, 0, true), "-inf dB"},
        {StringFormatting::dBToString(-inf, 2, true), "-inf dB"},
        {StringFormatting::dBToString(inf, -1, false), "+inf"},
        {StringFormatting::dBToString(notANumber, 0, true), "-nan dB"},
        {StringFormatting::dBToString(1e300, 0, true), "+1e+300 dB"},
        {StringFormatting::dBToString(3e9, 0, false), "+3000000000"},
    });
}

// The form of a human duration depends on its size: one decimal below 100 ms, whole milliseconds
// cut below 1000 ms, seconds with two decimals up to 30000 ms inclusive, and above that hours,
// minutes and rounded seconds. So 30000 gives "30.00 sec" and 30001 gives "30 sec". Negative
// values, -inf among them, fall under the first limit and stay in ms.
TEST(StringFormattingDurations, WriteMillisecondsAndHumanDurations)
{
    // Seconds that round up to 60 are carried: 59700 ms is 59.7 sec and gives "1 min". Zero
    // minutes are written only between hours and seconds, as in "1 h 0 min 5 sec". NaN is below no
    // limit and ends up in seconds, and 1e25 ms is too large to split, so it is written as one
    // number of seconds.
    expectRows({
        {StringFormatting::msecToString(12.7, 0, true), "12 ms"},
        {StringFormatting::msecToString(12.7, 2, true), "12.70 ms"},
        {StringFormatting::msecToString(12.7, -1, true), "12.7 ms"},
        {StringFormatting::msecToString(-12.7, 0, false), "-12"},
        {StringFormatting::msecToString(ms(12.7), 0, true), "12 ms"},
        {StringFormatting::msecToString(5e12, 0, true), "5000000000000 ms"},
        {StringFormatting::msecToString(1e30, 0, true), "1e+30 ms"},
        {StringFormatting::msecToString(notANumber, 0, true), "nan ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(42.0)), "42.0 ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(99.94)), "99.9 ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(100.0)), "100 ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(250.7)), "250 ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(999.0)), "999 ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(1000.0)), "1.00 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(12345.0)), "12.35 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(30000.0)), "30.00 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(30001.0)), "30 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(31000.0)), "31 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(45000.0)), "45 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(59700.0)), "1 min"},
        {StringFormatting::MakeHumanReadableDuration(ms(3600000.0)), "1 h"},
        {StringFormatting::MakeHumanReadableDuration(ms(3725000.0)), "1 h 2 min 5 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(3605000.0)), "1 h 0 min 5 sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(-5.0)), "-5.0 ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(notANumber)), "nan sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(inf)), "inf sec"},
        {StringFormatting::MakeHumanReadableDuration(ms(-inf)), "-inf ms"},
        {StringFormatting::MakeHumanReadableDuration(ms(1e25)), "1e+22 sec"},
    });
}

// Each value is above 30000 ms, where the split into hours, minutes and seconds begins. The halves
// show the rounding: 59.5 goes up to 60 and gives "1 min", 60.5 goes down to 60 and gives "1 min"
// as well, and 61.5 goes up to 62.
TEST(StringFormattingDurations, RoundLikePythonWithTheCarries)
{
    // Python's round() rounds half to even, as lrint does.
    const std::vector<double> values = {30001.0,  31000.0,    45000.0,     59500.0,    59700.0,    60500.0,
                                        61500.0,  119500.0,   3599700.0,   3600000.0,  3605000.0,  3659500.0,
                                        3725000.0, 86399500.0, 123456789.0, 1e12,       4.5e15,     9e18};
    // Hours and minutes come from the unrounded seconds but sec from the rounded total, so sec can
    // reach 60. The minute carry must come before the hour carry: 3599700 ms has h = 0, m = 59 and
    // sec = 3600 - 3540 = 60, which becomes m = 60 and then h = 1, written "1 h".
    const auto expected = pythonLines(R"PY(    s = x / 1000
    h = math.floor(s / 3600)
    m = math.floor((s - 3600 * h) / 60)
    sec = round(s) - 3600 * h - 60 * m
    if sec == 60:
        sec, m = 0, m + 1
    if m == 60:
        m, h = 0, h + 1
    parts = []
    if h > 0: parts.append('%d h' % h)
    if m > 0 or (h > 0 and sec > 0): parts.append('%d min' % m)
    if sec > 0: parts.append('%d sec' % sec)
    print(' '.join(parts))
)PY",
                                        texts(values));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(StringFormatting::MakeHumanReadableDuration(ms(values[i])).GetStdString(), expected[i])
            << values[i];
}

// Units go in steps of 1000, not 1024, with Ko as the smallest and Go as the largest, so 0 is
// "0.00 Ko" and 1e300 stays in Go. A negative size is below the first limit and is written in Ko.
TEST(StringFormattingSizes, WriteTwoDecimalsLikePython)
{
    const std::vector<double> values = {0.0,     1.0,       5.0,       1500.0,      999999.0,     1000000.0,
                                        2500000.0, 2505000.0, 999994999.0, 999999999.0, 1000000000.0, 1234567890123.0,
                                        -2000.0, 12345.0,   1e300};
    // The value is divided once by the full unit, as repeated division could round differently.
    // This matters for sizes such as 12345, where 12.345 lies next to a rounding border.
    const auto expected = pythonLines(R"PY(    if x < 1e6: print('%.2f Ko' % (x / 1000))
    elif x < 1e9: print('%.2f Mo' % (x / 1e6))
    else: print('%.2f Go' % (x / 1e9))
)PY",
                                      texts(values));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(StringFormatting::MakeHumanReadableFileSize(values[i]).GetStdString(), expected[i]) << values[i];

    // The unit is chosen before rounding, which is why 999999 gives "1000.00 Ko" and not "1.00
    // Mo".
    expectRows({
        {StringFormatting::MakeHumanReadableFileSize(1500.0), "1.50 Ko"},
        {StringFormatting::MakeHumanReadableFileSize(2500000.0), "2.50 Mo"},
        {StringFormatting::MakeHumanReadableFileSize(999999.0), "1000.00 Ko"},
        {StringFormatting::MakeHumanReadableFileSize(1000000.0), "1.00 Mo"},
    });
}

// Below 1 MHz only certain exact values are written in kHz: 44100 gives "44.1 kHz", but 44100.5 is
// not one of them and is cut to "44100 Hz", and 1500 stays "1500 Hz". From 1e6 and 1e9 on, MHz and
// GHz are written with two decimals. Without the unit only the prefix letter remains, as in
// "44.1k".
TEST(StringFormattingFrequencies, CheckExactValuesFirst)
{
    // MakeHumanReadableSamplerate drops the fraction before it looks for a known rate, so 44100.9
    // still gives "44.1 kHz". A rate it does not know keeps its fraction, as in "500.25 Hz", and
    // stays in Hz however large it is, whereas FrequencyToString writes infinity in GHz.
    expectRows({
        {StringFormatting::FrequencyToString(44100.0, true), "44.1 kHz"},
        {StringFormatting::FrequencyToString(44100.5, true), "44100 Hz"},
        {StringFormatting::FrequencyToString(48000, true), "48 kHz"},
        {StringFormatting::FrequencyToString(22050.0, true), "22.05 kHz"},
        {StringFormatting::FrequencyToString(352800.0f, true), "352.8 kHz"},
        {StringFormatting::FrequencyToString(999.9, true), "999 Hz"},
        {StringFormatting::FrequencyToString(500.0, true), "500 Hz"},
        {StringFormatting::FrequencyToString(2000.0, true), "2 kHz"},
        {StringFormatting::FrequencyToString(1500.0, true), "1500 Hz"},
        {StringFormatting::FrequencyToString(1000000.0, true), "1.00 MHz"},
        {StringFormatting::FrequencyToString(2.5e6, true), "2.50 MHz"},
        {StringFormatting::FrequencyToString(3.256e9, true), "3.26 GHz"},
        {StringFormatting::FrequencyToString(44100.0, false), "44.1k"},
        {StringFormatting::FrequencyToString(500.0, false), "500"},
        {StringFormatting::FrequencyToString(2.5e6, false), "2.50M"},
        {StringFormatting::FrequencyToString(1500.0, false), "1500"},
        {StringFormatting::FrequencyToString(-inf, true), "-inf Hz"},
        {StringFormatting::FrequencyToString(notANumber, true), "nan Hz"},
        {StringFormatting::FrequencyToString(inf, true), "inf GHz"},
        {StringFormatting::FrequencyToString(-1e300, true), "-1e+300 Hz"},
        {StringFormatting::MakeHumanReadableSamplerate(44100.9), "44.1 kHz"},
        {StringFormatting::MakeHumanReadableSamplerate(8000.0), "8 kHz"},
        {StringFormatting::MakeHumanReadableSamplerate(256000), "256 kHz"},
        {StringFormatting::MakeHumanReadableSamplerate(12000.0), "12000 Hz"},
        {StringFormatting::MakeHumanReadableSamplerate(11025.0), "11025 Hz"},
        {StringFormatting::MakeHumanReadableSamplerate(500.25), "500.25 Hz"},
        {StringFormatting::MakeHumanReadableSamplerate(notANumber), "nan Hz"},
        {StringFormatting::MakeHumanReadableSamplerate(1e30), "1e+30 Hz"},
    });

    // 1e6 and 1e9 are the first values of their units; 999999999 is still in MHz and rounds to
    // "1000.00 MHz".
    const std::vector<double> values = {1e6, 1234567.0, 1005000.0, 999999999.0, 1e9, 2.675e9, 1e15};
    const auto expected = pythonLines(R"PY(    if x >= 1e9: print('%.2f GHz' % (x / 1e9))
    else: print('%.2f MHz' % (x / 1e6))
)PY",
                                      texts(values));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(StringFormatting::FrequencyToString(values[i], true).GetStdString(), expected[i]) << values[i];
}

TEST(StringFormattingCounts, WriteUnitsAndPlurals)
{
    // The singular is used for -1, 0 and 1, the plural from a magnitude of 2. The smallest int is
    // a case of its own, because its positive counterpart does not fit an int.
    expectRows({
        {StringFormatting::IntToNumChannels(1), "1 channel"},
        {StringFormatting::IntToNumChannels(0), "0 channel"},
        {StringFormatting::IntToNumChannels(-1), "-1 channel"},
        {StringFormatting::IntToNumChannels(2), "2 channels"},
        {StringFormatting::IntToNumChannels(-3), "-3 channels"},
        {StringFormatting::IntToNumChannels(std::numeric_limits<int>::min()), "-2147483648 channels"},
        {StringFormatting::IntToNumSignals(0), "0 signal"},
        {StringFormatting::IntToNumSignals(64), "64 signals"},
        {StringFormatting::Bool2YesNo(true), "yes"},
        {StringFormatting::Bool2YesNo(false), "no"},
        {StringFormatting::Bool2OnOff(true), "on"},
        {StringFormatting::Bool2OnOff(false), "off"},
    });
}
