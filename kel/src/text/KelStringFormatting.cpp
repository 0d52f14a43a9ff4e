/*
 * Turns levels, times, sizes, frequencies, counts and flags into short display texts with units.
 * Durations, sizes and frequencies choose their unit by magnitude, testing the limits in a fixed
 * order, and the text is then built by appending to a String. Small helpers share the truncation,
 * two-decimal and plural rules. Doubles are cast to 64-bit integers only when known to be in
 * range, since the cast is undefined outside it.
 */
#include "text/KelStringFormatting.h"

#include "text/KelFormattingTables.h"

#include <cmath>

namespace kel
{
namespace
{
// 2^63: doubles in [-2^63, 2^63) truncate to a 64-bit integer.
constexpr double int64Limit = 9223372036854775808.0;

bool fitsInt64(double value) noexcept
{
    return value >= -int64Limit && value < int64Limit;
}

/** The value truncated toward zero as a decimal integer; otherwise the double's own text. */
String wholeNumberText(double value)
{
    if (fitsInt64(value))
        return String(static_cast<long long>(value));
    return String(value);
}

String twoDecimals(double value)
{
    return String(value, String("%.2f"));
}

String countText(int n, const char* unit)
{
    String text(n);
    text << " " << unit;
    // -1, 0 and 1 take the singular: "0 channel", "1 channel", "2 channels".
    if (n <= -2 || n >= 2)
        text << "s";
    return text;
}

} // namespace

//==============================================================================
String StringFormatting::dBText(double value, int numDecimals, bool withUnit)
{
    if (value == 0.0)
        return String(withUnit ? "0 dB" : "0");

    String text(value > 0.0 ? "+" : "-");
    // The sign is already in the text, so only the magnitude follows; with no decimals it is cut,
    // not rounded: -3.7 gives "-3 dB".
    const double magnitude = std::fabs(value);
    if (numDecimals == 0)
        text << wholeNumberText(magnitude);
    else if (numDecimals < 0)
        text << String(magnitude);
    else
        text << String(magnitude, static_cast<unsigned int>(numDecimals));
    if (withUnit)
        text << " dB";
    return text;
}

String StringFormatting::msecText(double milliseconds, int numDecimals, bool withUnit)
{
    String text;
    if (numDecimals > 0)
        text = String(milliseconds, static_cast<unsigned int>(numDecimals));
    else if (numDecimals < 0)
        text = String(milliseconds);
    else
        text = wholeNumberText(milliseconds);
    if (withUnit)
        text << " ms";
    return text;
}

String StringFormatting::MakeHumanReadableDuration(Milliseconds duration)
{
    const double ms = duration.count();
    const double s = ms / 1000.0;

    if (s < 1.0)
    {
        if (ms < 100.0)
            return String(ms, 1u) << " ms";
        // Rounding down keeps 999.9 at "999 ms", so this branch never shows 1000 ms.
        return String(static_cast<unsigned int>(std::floor(ms))) << " ms";
    }
    if (s <= 30.0)
        return String(s, 2u) << " sec";
    if (!fitsInt64(s))
        return String(s) << " sec"; // NaN, infinity, beyond any whole count of seconds

    long long h;
    long long m;
    long long sec;
    if (s < 4503599627370496.0) // 2^52: below it a double may have a fraction
    {
        h = static_cast<long long>(std::floor(s / 3600.0));
        m = static_cast<long long>(std::floor((s - 3600.0 * static_cast<double>(h)) / 60.0));
        // The seconds are rounded but hours and minutes are cut, so sec can reach 60. 3599.7 s
        // gives h 0, m 59 and sec 3600 - 3540 = 60, and the two carries below turn that into "1
        // h".
        sec = std::lrint(s) - 3600 * h - 60 * m;
    }
    else
    {
        // Whole seconds: exact integer arithmetic gives what the formula above means.
        const auto total = static_cast<long long>(s);
        h = total / 3600;
        m = total % 3600 / 60;
        sec = total % 60;
    }
    if (sec == 60)
    {
        sec = 0;
        ++m;
    }
    if (m == 60)
    {
        m = 0;
        ++h;
    }

    String text;
    const auto addPart = [&text](long long value, const char* unit) {
        if (text.IsNotEmpty())
            text << " ";
        text << String(value) << unit;
    };
    if (h > 0)
        addPart(h, " h");
    // Zero minutes are shown only between hours and seconds: 3605 s gives "1 h 0 min 5 sec", 3600
    // s just "1 h".
    if (m > 0 || (h > 0 && sec > 0))
        addPart(m, " min");
    if (sec > 0)
        addPart(sec, " sec");
    return text;
}

String StringFormatting::MakeHumanReadableFileSize(double numBytes)
{
    // The units are powers of 1000: 1500000 bytes give "1.50 Mo".
    if (numBytes < 1000000.0)
        return twoDecimals(numBytes / 1000.0) << " Ko";
    if (numBytes < 1000000000.0)
        return twoDecimals(numBytes / 1000000.0) << " Mo";
    return twoDecimals(numBytes / 1000000000.0) << " Go";
}

String StringFormatting::frequencyText(double f, bool withUnit)
{
    if (!withUnit)
    {
        // The unit is stripped from the finished text and the prefix stays: "5 kHz" becomes "5k".
        String text = frequencyText(f, true);
        text.RemoveLastOccurence(String("Hz"), Case::Sensitive);
        text.RemoveAllOccurence(' ');
        return text;
    }

    // The table is searched first, so its texts win over the rules below.
    for (const auto& exact : FormattingTables::ExactFrequencies())
        if (f == exact.value)
            return String(exact.text);

    if (f < 1000.0)
        return wholeNumberText(f) << " Hz";
    if (f >= 1000000000.0)
        return twoDecimals(f / 1000000000.0) << " GHz";
    if (f >= 1000000.0)
        return twoDecimals(f / 1000000.0) << " MHz";
    const double kilo = f / 1000.0;
    // Only whole kilohertz are shortened: unless the table holds them, 5000 gives "5 kHz" while
    // 5500 stays "5500 Hz".
    if (kilo == std::floor(kilo))
        return wholeNumberText(kilo) << " kHz";
    return wholeNumberText(f) << " Hz";
}

String StringFormatting::samplerateText(double rate)
{
    if (fitsInt64(rate))
    {
        // The fraction is dropped before the lookup, so 48000.5 matches an entry for 48000 if
        // there is one; without a match the text shows the rate itself, fraction included.
        const auto whole = static_cast<double>(static_cast<long long>(rate));
        for (const auto& named : FormattingTables::NamedSamplerates())
            if (whole == named.value)
                return String(named.text);
    }
    return String(rate) << " Hz";
}

String StringFormatting::IntToNumChannels(int n)
{
    return countText(n, "channel");
}

String StringFormatting::IntToNumSignals(int n)
{
    return countText(n, "signal");
}

String StringFormatting::Bool2YesNo(bool value)
{
    return String(value ? "yes" : "no");
}

String StringFormatting::Bool2OnOff(bool value)
{
    return String(value ? "on" : "off");
}
} // namespace kel
