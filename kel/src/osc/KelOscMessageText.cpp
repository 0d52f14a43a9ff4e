// The text-line reader of kel::OscMessage.

#include "osc/KelOscMessage.h"

#include "common/KelLocation.h"
#include "osc/KelOscPatternCache.h"
#include "text/KelErrorText.h"
#include "text/KelQuotedListItems.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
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
        {
            const int64_t integer = integerValueOf(token, value);
            if (integer >= std::numeric_limits<int32_t>::min() && integer <= std::numeric_limits<int32_t>::max())
                message.Add(static_cast<int>(integer));
            else
                message.Add(static_cast<long long>(integer));
        }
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
        String word(std::string(text + from, to - from));
        addTokenAsArgument(message, word);
    }
    return message;
}
} // namespace kel
