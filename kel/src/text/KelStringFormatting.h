#pragma once

#include "text/KelString.h"

#include <chrono>
#include <type_traits>

namespace kel
{
/**
    The texts with which quantities are shown to people: levels, durations, frequencies,
    sample rates, file sizes and counts. Every function is pure.

    A value that is not finite, or too large for a 64-bit integer, is written as String(double)
    writes it wherever a whole number is asked for ("-inf dB", "nan sec").
*/
class StringFormatting
{
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    /** "0" ("0 dB") for zero; else "+" or "-", the magnitude (0 decimals: whole part,
        negative: 6 significant digits) and " dB" with the unit. */
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value>>
    static String dBToString(T value, int numDecimals, bool withUnit)
    {
        return dBText(static_cast<double>(value), numDecimals, withUnit);
    }

    /** 0 decimals: the whole part; negative: 6 significant digits; then " ms" with the unit. */
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value>>
    static String msecToString(T milliseconds, int numDecimals, bool withUnit)
    {
        return msecText(static_cast<double>(milliseconds), numDecimals, withUnit);
    }

    static String msecToString(Milliseconds duration, int numDecimals, bool withUnit)
    {
        return msecText(duration.count(), numDecimals, withUnit);
    }

    /** "42.0 ms", "250 ms", "12.35 sec", "1 h 2 min 5 sec". */
    static String MakeHumanReadableDuration(Milliseconds duration);

    /** Two decimals and " Ko", " Mo" or " Go" (powers of 1000). */
    static String MakeHumanReadableFileSize(double numBytes);

    /** "44.1 kHz", "500 Hz", "2 kHz", "1500 Hz", "2.50 MHz"; without the unit "44.1k", "500". */
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value>>
    static String FrequencyToString(T frequency, bool withUnit)
    {
        return frequencyText(static_cast<double>(frequency), withUnit);
    }

    /** The usual rates by their integer part ("44.1 kHz"), any other as "11025 Hz". */
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value>>
    static String MakeHumanReadableSamplerate(T rate)
    {
        return samplerateText(static_cast<double>(rate));
    }

    /** "1 channel", "0 channel", "2 channels", "-3 channels". */
    static String IntToNumChannels(int n);
    /** "1 signal", "2 signals". */
    static String IntToNumSignals(int n);

    static String Bool2YesNo(bool value);
    static String Bool2OnOff(bool value);

private:
    static String dBText(double value, int numDecimals, bool withUnit);
    static String msecText(double milliseconds, int numDecimals, bool withUnit);
    static String frequencyText(double frequency, bool withUnit);
    static String samplerateText(double rate);
};
} // namespace kel
