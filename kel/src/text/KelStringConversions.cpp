/*
 * Converts between strings and numbers and tests what kind of number or boolean a text spells. The
 * numeric getters read a leading number in the classic locale and fall back to 0 on failure, so
 * their result alone cannot tell a bad text from a zero; the tests look at the whole text. IsInt
 * relies on both, checking the form first and then the parsed value.
 */
#include "text/KelString.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kel
{
namespace
{
bool isHexadecimalDigit(char c) noexcept
{
    return Ascii::IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** "0x" followed by hexadecimal digits only ("0x" alone included). */
bool isHexadecimalNumber(const std::string& text) noexcept
{
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x')
        return false;
    for (size_t i = 2; i < text.size(); ++i)
        if (!isHexadecimalDigit(text[i]))
            return false;
    return true;
}

/** Digits with at most one sign and one point per part, parts separated by one 'e' or 'E'. */
bool isDecimalNumber(const std::string& text) noexcept
{
    int digits = 0;
    bool sign = false;
    bool point = false;
    bool exponent = false;
    for (char c : text)
    {
        if (c == '+' || c == '-')
        {
            if (sign)
                return false;
            sign = true;
        }
        else if (Ascii::IsDigit(c))
        {
            ++digits;
        }
        else if (c == '.')
        {
            if (point)
                return false;
            point = true;
        }
        else if (c == 'e' || c == 'E')
        {
            // An exponent needs digits before it, and resetting the count demands digits after it
            // too: "1.5e-3" passes, "e5" and "1e" do not.
            if (exponent || digits == 0)
                return false;
            exponent = true;
            digits = 0;
            sign = false;
            point = false;
        }
        else
        {
            return false;
        }
    }
    return digits > 0;
}

const char lowerDigits[] = "0123456789abcdef";
const char upperDigits[] = "0123456789ABCDEF";
} // namespace

//==============================================================================
int String::GetIntValue() const noexcept
{
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol_l sets errno on overflow but does not clear it on success, so an old error must be
    // wiped first. The range test below also catches values that fit long but not int.
    errno = 0;
    const long value = strtol_l(start, &end, 10, StringHelper::ClassicLocale());
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

double String::GetDoubleValue() const noexcept
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(start, &end, StringHelper::ClassicLocale());
    if (end == start || errno == ERANGE)
        return 0.0;
    return value;
}

bool String::GetBooleanValue() const noexcept
{
    return EqualsIgnoreCase("true") || std::strcmp(text.c_str(), "1") == 0;
}

String String::ToHexString(const void* data, int numBytes, int groupSize)
{
    if (data == nullptr || numBytes <= 0)
        return String();
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string result;
    result.reserve(static_cast<size_t>(numBytes) * 3);
    for (int i = 0; i < numBytes; ++i)
    {
        result.push_back(lowerDigits[bytes[i] >> 4]);
        result.push_back(lowerDigits[bytes[i] & 0x0f]);
        // Spaces fall between groups, never after the last byte: the five bytes 0 to 4 in groups
        // of 2 give "0001 0203 04".
        if (groupSize > 0 && i < numBytes - 1 && i % groupSize == groupSize - 1)
            result.push_back(' ');
    }
    return String(std::move(result));
}

String String::Int2Hexa(int value, bool upperCase)
{
    const char* digits = upperCase ? upperDigits : lowerDigits;
    // Unsigned shifts bring in zeros, so the loop ends for negative values too: -1 gives ffffffff,
    // which fills the eight characters exactly.
    auto v = static_cast<unsigned int>(value);
    char buffer[8];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    // The body runs once even for 0, which gives "0".
    do
    {
        *--p = digits[v & 0x0f];
        v >>= 4;
    } while (v != 0);
    return String(std::string(p, end));
}

//==============================================================================
bool String::IsNumber() const noexcept
{
    if (text.empty())
        return false;
    return isHexadecimalNumber(text) || isDecimalNumber(text);
}

bool String::IsInt() const noexcept
{
    // The value decides, not the spelling: "2.0" and "1e3" count as integers.
    return IsNumber() && IsIntegral(GetDoubleValue());
}

bool String::IsIntegral(double value) noexcept
{
    // Every double of magnitude below 2^63 truncates to a 64-bit integer; -2^63 itself too.
    constexpr double limit = 9223372036854775808.0;
    // The negated form also refuses NaN, which fails both comparisons, before it can reach the
    // cast.
    if (!(value >= -limit && value < limit))
        return false;
    return value == static_cast<double>(static_cast<long long>(value));
}

bool String::IsDigit() const noexcept
{
    // IsNumber refuses the empty text, which the loop alone would accept.
    if (!IsNumber())
        return false;
    for (char c : text)
        if (!Ascii::IsDigit(c))
            return false;
    return true;
}

bool String::IsBoolean() const noexcept
{
    const char* c = text.c_str();
    return EqualsIgnoreCase("true") || EqualsIgnoreCase("false") || std::strcmp(c, "0") == 0 ||
           std::strcmp(c, "1") == 0;
}
} // namespace kel
