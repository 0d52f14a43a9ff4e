/*
 * Turns numbers into text, and compares, quotes and streams byte strings. Integers go through a
 * digit loop; floating values go through doubleText, which has an integer route for one to six
 * decimals and leaves the rest to std::to_chars; a caller's format goes through snprintf under the
 * "C" locale. String's two ordering functions share compareFrom, which looks past embedded NUL
 * bytes, while IsEqual and EqualsIgnoreCase compare bytes only up to the first NUL.
 */
#include "text/KelString.h"

#include "common/KelException.h"
#include "common/KelExceptionTranslation.h"
#include "common/KelLocation.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <ostream>
#include <vector>

namespace kel
{
namespace
{
const char* const smallIntegers[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9", "10",
                                     "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};

std::string unsignedToText(unsigned long long magnitude, bool negative)
{
    // The table is indexed by the value itself, so its order and its last entry, 20, must match
    // this test.
    if (!negative && magnitude <= 20)
        return smallIntegers[magnitude];

    // The largest 64-bit magnitude has 20 digits, which leaves room for a sign. Digits are written
    // from the end backwards because the division yields the lowest one first.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    do
    {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    return std::string(p, end);
}

std::string signedToText(long long value)
{
    // The magnitude of the most negative value is computed in unsigned arithmetic.
    const bool negative = value < 0;
    // Negating the most negative value as a signed number would overflow; 0 minus its unsigned
    // form wraps to 9223372036854775808, the right magnitude.
    const unsigned long long magnitude =
        negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return unsignedToText(magnitude, negative);
}

/**
    Formats through std::to_chars, which is defined as printf in the C locale: into a stack area,
    and into a heap buffer only when the text is longer (fixed notation of large values or with
    many decimals).
*/
std::string toCharsText(double value, std::chars_format format, int precision)
{
    // Gives one spelling for every NaN, whatever its sign bit.
    if (std::isnan(value))
        return "nan";

    char area[64];
    const auto inArea = std::to_chars(area, area + sizeof(area), value, format, precision);
    if (inArea.ec == std::errc())
        return std::string(area, inArea.ptr);

    // The largest double has 309 digits before the point, so 400 bytes beyond the decimals also
    // cover the sign and the point.
    std::vector<char> buffer(static_cast<size_t>(precision) + 400);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer.data(), result.ptr);
}

/** Formats with a caller's format text; the format never comes from outside input. */
template <typename Value>
std::string formatValue(const String& format, Value value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // uselocale switches the calling thread only, so other threads keep their locale. The previous
    // one has to be put back before returning.
    const locale_t previous = uselocale(StringHelper::ClassicLocale());

    char area[56];
    // The result is the full length without the NUL, even when the text was cut: up to 55 bytes
    // fit in the area, and a longer text is formatted again below. The format must contain a
    // conversion that matches the type of value.
    const int needed = std::snprintf(area, sizeof(area), format.GetChars(), value);

    std::string result;
    if (needed >= 0 && static_cast<size_t>(needed) < sizeof(area))
    {
        result.assign(area, static_cast<size_t>(needed));
    }
    else if (needed >= 0)
    {
        // snprintf also writes a NUL, so the string gets one byte more for the second call and
        // loses it afterwards. A negative result from the first call leaves the text empty.
        result.resize(static_cast<size_t>(needed) + 1);
        std::snprintf(result.data(), result.size(), format.GetChars(), value);
        result.resize(static_cast<size_t>(needed));
    }

    uselocale(previous);
    return result;
#pragma GCC diagnostic pop
}

size_t firstAlphaNumeric(const std::string& text) noexcept
{
    // A text without any letter or digit gives its size, which compareFrom then takes as an empty
    // range.
    size_t start = 0;
    while (start < text.size() && !Ascii::IsAlphaNumeric(text[start]))
        ++start;
    return start;
}

/**
    Compares a from byte aStart with b from byte bStart, as unsigned bytes (ASCII letters lowered
    when ignoreCase) over the shorter length; on a tie there, the shorter text is smaller.
*/
int compareFrom(const std::string& a, size_t aStart, const std::string& b, size_t bStart, bool ignoreCase) noexcept
{
    // Each start must not exceed its text's size, or this subtraction wraps round.
    const size_t aLength = a.size() - aStart;
    const size_t bLength = b.size() - bStart;
    const size_t n = aLength < bLength ? aLength : bLength;
    const char* pa = a.data() + aStart;
    const char* pb = b.data() + bStart;
    if (ignoreCase)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const auto ca = static_cast<unsigned char>(Ascii::ToLower(pa[i]));
            const auto cb = static_cast<unsigned char>(Ascii::ToLower(pb[i]));
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
    }
    else if (n != 0)
    {
        // memcmp promises only the sign of its result, so callers must not expect exactly -1 or 1.
        const int c = std::memcmp(pa, pb, n);
        if (c != 0)
            return c;
    }
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}
} // namespace

//==============================================================================
int Ascii::CompareIgnoreCase(const char* a, const char* b) noexcept
{
    // The inequality test comes before the end test, so a text that ends first is smaller: "ab"
    // against "abc" compares NUL with 'c' and gives -1. Neither pointer may be null.
    for (;; ++a, ++b)
    {
        const auto ca = static_cast<unsigned char>(ToLower(*a));
        const auto cb = static_cast<unsigned char>(ToLower(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

//==============================================================================
locale_t StringHelper::ClassicLocale()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // locale is not freed here, so the handle can be kept.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

namespace
{
/** The text of StringHelper::createFromDouble, which the constructors take without a copy. */
std::string doubleText(double x, unsigned int numDecimals)
{
    // Indexed by the number of decimals, so the upper bound of 6 in the test below depends on the
    // size of this table.
    static const double powersOfTen[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    // 2^63: the scaled value must fit a signed 64-bit integer for the digit loop.
    constexpr double limit = 9223372036854775808.0;
    // Every decimal of a double past the 1074th is zero (its finest step is 2^-1074): a larger
    // count is capped there instead of wrapping through int or asking for gigabytes.
    constexpr unsigned int maximumDecimals = 1074;
    if (numDecimals > maximumDecimals)
        numDecimals = maximumDecimals;

    // NaN and the infinities fail these comparisons and so reach std::to_chars, which can spell
    // them.
    if (numDecimals >= 1 && numDecimals <= 6 && x > -1e20 && x < 1e20)
    {
        // Adding 0.5 before the cast cuts off the fraction rounds halves away from zero: 0.125
        // with two decimals becomes 13 and gives "0.13". For -3.14159 the scaled value is 314.659,
        // cut to 314, and the text is "-3.14".
        const double scaled = std::fabs(x) * powersOfTen[numDecimals] + 0.5;
        // Checked before the cast because converting a double outside the integer's range is
        // undefined. For instance, 1e13 with six decimals scales to 1e19 and takes the slower
        // route.
        if (scaled < limit)
        {
            auto v = static_cast<unsigned long long>(static_cast<long long>(scaled));
            char buffer[32];
            char* end = buffer + sizeof(buffer);
            char* p = end;
            for (unsigned int i = 0; i < numDecimals; ++i)
            {
                *--p = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            *--p = '.';
            // Runs at least once, so values below one get their leading zero, as in "0.05".
            do
            {
                *--p = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v != 0);
            // The sign comes from x and not from the rounded digits: -0.001 with two decimals
            // gives "-0.00".
            if (x < 0)
                *--p = '-';
            return std::string(p, end);
        }
    }

    if (numDecimals > 0)
        return toCharsText(x, std::chars_format::fixed, static_cast<int>(numDecimals));
    // Without decimals the text has six significant digits, so 1234567 becomes "1.23457e+06".
    return toCharsText(x, std::chars_format::general, 6);
}
} // namespace

String StringHelper::createFromDouble(double x, unsigned int numDecimals)
{
    return String(doubleText(x, numDecimals));
}

//==============================================================================
String::String(const char* t) : text(t != nullptr ? t : "") {}

String::String(CharPointer_UTF8 begin, CharPointer_UTF8 end) : text(begin.GetAddress(), end.GetAddress()) {}

String::String(CharPointer_UTF8 start, unsigned long numBytes) : text(start.GetAddress(), numBytes) {}

String::String(CharPointer_UTF8 t) : text(t.GetAddress() != nullptr ? t.GetAddress() : "") {}

// The narrower integer types widen to 64 bits without loss, so the two helpers serve them all.
String::String(int value) : text(signedToText(value)) {}
String::String(unsigned int value) : text(unsignedToText(value, false)) {}
String::String(long value) : text(signedToText(value)) {}
String::String(unsigned long value) : text(unsignedToText(value, false)) {}
String::String(long long value) : text(signedToText(value)) {}
String::String(unsigned long long value) : text(unsignedToText(value, false)) {}

String::String(double value) : text(doubleText(value, 0)) {}
String::String(float value) : text(doubleText(static_cast<double>(value), 0)) {}
String::String(double value, unsigned int numDecimals) : text(doubleText(value, numDecimals)) {}
String::String(float value, unsigned int numDecimals) : text(doubleText(static_cast<double>(value), numDecimals)) {}

String::String(bool value) : text(value ? "true" : "false") {}

String::String(double value, const String& format) : text(formatValue(format, value)) {}
// A float passed to a variadic function becomes a double anyway; converting it here lets both
// types share one instance of formatValue.
String::String(float value, const String& format) : text(formatValue(format, static_cast<double>(value))) {}
String::String(int value, const String& format) : text(formatValue(format, value)) {}
String::String(unsigned int value, const String& format) : text(formatValue(format, value)) {}

//==============================================================================
void String::AppendCharPointer(CharPointer_UTF8 pointer)
{
    if (pointer.GetAddress() != nullptr)
        text.append(pointer.GetAddress());
}

void String::Resize(unsigned long numBytes)
{
    TranslatePlain([&] { text.resize(numBytes); }, "KelString", 747, 748);
}

//==============================================================================
bool String::IsEqual(const String& other, const Case& caseMode) const noexcept
{
    // Equal lengths do not make this a full byte comparison: two texts that differ only after an
    // embedded NUL still count as equal here, though operator== tells them apart.
    if (text.size() != other.text.size())
        return false;
    if (IgnoresCase(caseMode))
        return Ascii::CompareIgnoreCase(text.c_str(), other.text.c_str()) == 0;
    return std::strcmp(text.c_str(), other.text.c_str()) == 0;
}

bool String::EqualsIgnoreCase(const char* other) const noexcept
{
    // A null pointer counts as the empty text, whereas operator== with a null pointer is false.
    return Ascii::CompareIgnoreCase(text.c_str(), other != nullptr ? other : "") == 0;
}

int String::CompareIgnoreCase(const String& other) const noexcept
{
    return compareFrom(text, 0, other.text, 0, true);
}

// A result of 0 does not mean equal texts: "/a" and "a" both start comparing at the letter and
// tie, and so do two texts without any letter or digit.
int String::CompareLexicographically(const String& other, const Case& caseMode) const noexcept
{
    // Compared in place from the first letter or digit of each: the sort calls this often.
    return compareFrom(text, firstAlphaNumeric(text), other.text, firstAlphaNumeric(other.text),
                       static_cast<int32_t>(caseMode) == 1);
}

//==============================================================================
bool String::IsQuoted() const noexcept
{
    // front and back are undefined on an empty string, so this test must come first.
    if (text.empty())
        return false;
    const char first = text.front();
    const char last = text.back();
    return (first == '"' && last == '"') || (first == '\'' && last == '\'');
}

String String::Quoted(char quote) const
{
    // Either kind of quote counts, so a text in single quotes is returned as it is even when
    // double quotes are asked for.
    if (IsQuoted())
        return *this;
    std::string result;
    result.reserve(text.size() + 2);
    result.push_back(quote);
    result.append(text);
    result.push_back(quote);
    return String(std::move(result));
}

void String::Unquote()
{
    if (!IsQuoted())
        return;
    // Takes off one layer of quotes. A text that is a single quote byte is empty after the erase,
    // and the test keeps pop_back from running on it.
    text.erase(0, 1);
    if (!text.empty())
        text.pop_back();
}

String String::Unquoted() const
{
    String copy(*this);
    copy.Unquote();
    return copy;
}

//==============================================================================
const String& String::NewLine()
{
    static const String s("\n");
    return s;
}

const String& String::Empty()
{
    // Gives functions that return a reference, such as PooledHashedString::GetText, something
    // lasting to refer to when they have no text.
    static const String s;
    return s;
}

const String& String::Slash()
{
    static const String s("/");
    return s;
}

const String& String::SeparationLine()
{
    static const String s(std::string(78, '='));
    return s;
}

//==============================================================================
std::ostream& operator<<(std::ostream& stream, const String& text)
{
    // An unformatted write by length: embedded NUL bytes are written too, and the stream's width
    // and fill have no effect.
    return stream.write(text.GetChars(), static_cast<std::streamsize>(text.GetLength()));
}

String& operator<<(String& left, const String& right)
{
    left.Append(right);
    return left;
}

String& operator<<(String& left, const char* right)
{
    // A null pointer appends nothing; std::string::append would not accept it.
    if (right != nullptr)
        left.GetStdString().append(right);
    return left;
}

String& operator<<(String& left, const std::string& right)
{
    left.GetStdString().append(right);
    return left;
}

// The overloads for temporaries return the same object as an rvalue, so the end of a chain can be
// moved into a String instead of copied. The reference must not be kept beyond the full expression
// that made the temporary.
String&& operator<<(String&& left, const String& right)
{
    left.Append(right);
    return std::move(left);
}

String&& operator<<(String&& left, const char* right)
{
    if (right != nullptr)
        left.GetStdString().append(right);
    return std::move(left);
}

String&& operator<<(String&& left, const std::string& right)
{
    left.GetStdString().append(right);
    return std::move(left);
}
} // namespace kel
