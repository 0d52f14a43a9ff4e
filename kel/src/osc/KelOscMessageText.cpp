// The text-line reader of kel::OscMessage.

#include "osc/KelOscMessage.h"

#include "common/KelLocation.h"
#include "osc/KelOscPatternCache.h"
#include "text/KelErrorText.h"
#include "text/KelQuotedListItems.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace kel
{
namespace
{
/** An optional sign followed by decimal digits only. */
bool isPlainDecimal(const String& token) noexcept
{
    unsigned long i = 0;
    if (token.GetLength() > 0 && (token[0] == '+' || token[0] == '-'))
        ++i;
    if (i == token.GetLength())
        return false;
    for (; i < token.GetLength(); ++i)
        if (token[i] < '0' || token[i] > '9')
            return false;
    return true;
}

/**
    The value of a token that passes IsInt, given its double reading (GetDoubleValue): the 32-bit
    reading when it is the token's value; otherwise a plain decimal token through a 64-bit
    conversion, any other form (an exponent, a hexadecimal or a fraction part) through the double
    reading, which IsInt found integral.
*/
int64_t integerValueOf(const String& token, double wide) noexcept
{
    const int narrow = token.GetIntValue();
    if (static_cast<double>(narrow) == wide)
        return narrow;
    if (isPlainDecimal(token))
    {
        errno = 0;
        char* end = nullptr;
        const long long value = strtoll_l(token.GetChars(), &end, 10, StringHelper::ClassicLocale());
        if (errno == 0 && end != token.GetChars())
            return value;
    }
    return static_cast<int64_t>(wide);
}

/** The single quotes of the bytes, counted up to 3. */
unsigned long countSingleQuotes(const char* text, unsigned long numBytes) noexcept
{
    const char* const end = text + numBytes;
    unsigned long count = 0;
    for (const char* q = text; count < 3; ++count, ++q)
    {
        q = static_cast<const char*>(std::memchr(q, '\'', static_cast<size_t>(end - q)));
        if (q == nullptr)
            break;
    }
    return count;
}

/** What readPlainNumber found. */
enum class PlainNumber
{
    none,
    integer,
    decimal
};

/**
    A token of the form -?D+ with at most 18 digits (an integer, exact in 64 bits) or -?D+.D+ with
    at most 15 digits in all (a decimal: its digits make an integer below 2^53 and the power of ten
    that divides it is exact, so the one rounded division gives the double nearest to the text, as
    strtod does) is read here without strtod; any other token answers none.
*/
PlainNumber readPlainNumber(const char* text, std::size_t size, int64_t& integer, double& decimal) noexcept
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text;
    const char* const end = text + size;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* const digitsStart = p;
    uint64_t digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    const std::ptrdiff_t integerDigits = p - digitsStart;
    if (integerDigits == 0)
        return PlainNumber::none;
    if (p == end)
    {
        if (integerDigits > 18)
            return PlainNumber::none;
        integer = negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
        return PlainNumber::integer;
    }
    if (*p != '.')
        return PlainNumber::none;
    const char* const fractionStart = ++p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    const std::ptrdiff_t fractionDigits = p - fractionStart;
    if (p != end || fractionDigits == 0 || integerDigits + fractionDigits > 15)
        return PlainNumber::none;
    const double quotient = static_cast<double>(digits) / powersOfTen[fractionDigits];
    decimal = negative ? -quotient : quotient;
    return PlainNumber::decimal;
}

/** Adds an integer as the line reader does: 32 bits when it fits, else 64. */
void addInteger(OscMessage& message, int64_t integer)
{
    if (integer >= std::numeric_limits<int32_t>::min() && integer <= std::numeric_limits<int32_t>::max())
        message.Add(static_cast<int>(integer));
    else
        message.Add(static_cast<long long>(integer));
}

/**
    The token becomes one argument; a text is taken over, not copied. The tests of the line
    reader, in their order, with a number read once: beyond a double's range, the signed
    infinity; an integer (String::IsInt); a boolean; a number (GetDoubleValue); else a text.
*/
void addTokenAsArgument(OscMessage& message, String& token)
{
    if (token.IsNumber())
    {
        errno = 0;
        char* end = nullptr;
        const char* const start = token.GetChars();
        const double parsed = strtod_l(start, &end, StringHelper::ClassicLocale());
        const bool outOfRange = errno == ERANGE;
        if (end != start && outOfRange && std::isinf(parsed))
        {
            message.Add(static_cast<float>(parsed));
            return;
        }
        // As GetDoubleValue reads it. The boolean texts that are numbers ("0", "1") are integers.
        const double value = end == start || outOfRange ? 0.0 : parsed;
        if (String::IsIntegral(value))
            addInteger(message, integerValueOf(token, value));
        else
            message.Add(static_cast<float>(value));
    }
    else if (token.IsBoolean())
        message.Add(token.GetBooleanValue());
    else
    {
        token.Unquote();
        message.Add(std::move(token));
    }
}
} // namespace

OscMessage OscMessage::CreateFromText(const String& line)
{
    return CreateFromText(line.GetChars(), line.GetLength());
}

OscMessage OscMessage::CreateFromText(const char* line, unsigned long numBytes)
{
    // The bytes are copied only when their two single quotes become double ones.
    std::string replaced;
    const char* text = line;
    if (countSingleQuotes(line, numBytes) == 2)
    {
        replaced.assign(line, numBytes);
        std::replace(replaced.begin(), replaced.end(), '\'', '"');
        text = replaced.data();
    }

    // The words go one by one into the message, each made once and taken over by its argument.
    QuotedListItems items(text, numBytes, '"');
    std::size_t from = 0;
    std::size_t to = 0;
    if (!items.Next(from, to))
        KEL_THROW(String("invalid OSC message ") << ErrorText::Quoted(String(std::string(line, numBytes))), "KelOscMessage", 626);
    // Lines of a file repeat their addresses: each text is tokenised once, its form shared.
    OscMessage message{OscPatternCache::ForThisThread().Get(std::string_view(text + from, to - from))};
    while (items.Next(from, to))
    {
        // The plain numbers files hold most are read in place; a decimal of integral value
        // ("2.0") takes the general path, which decides its integer.
        int64_t integer = 0;
        double decimal = 0.0;
        const PlainNumber plain = readPlainNumber(text + from, to - from, integer, decimal);
        if (plain == PlainNumber::integer)
            addInteger(message, integer);
        else if (plain == PlainNumber::decimal && !String::IsIntegral(decimal))
            message.Add(static_cast<float>(decimal));
        else
        {
            String word(std::string(text + from, to - from));
            addTokenAsArgument(message, word);
        }
    }
    return message;
}
} // namespace kel
