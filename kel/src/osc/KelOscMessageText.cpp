// The text-line reader of kel::OscMessage.

#include "osc/KelOscMessage.h"

#include "common/KelLocation.h"
#include "text/KelErrorText.h"
#include "text/KelStringArray.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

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
    The value of a token that passes IsInt: the 32-bit reading when it is the token's value;
    otherwise a plain decimal token through a 64-bit conversion, any other form (an exponent, a
    hexadecimal or a fraction part) through the double reading, which IsInt found integral.
*/
int64_t integerValueOf(const String& token) noexcept
{
    const int narrow = token.GetIntValue();
    const double wide = token.GetDoubleValue();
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

/** A number token beyond the range of a double: +inf or -inf (an underflow is not one). */
bool overflows(const String& token, double& infinity) noexcept
{
    if (!token.IsNumber())
        return false;
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(token.GetChars(), &end, StringHelper::ClassicLocale());
    if (end == token.GetChars() || errno != ERANGE || !std::isinf(value))
        return false;
    infinity = value;
    return true;
}

void addTokenAsArgument(OscMessage& message, const String& token)
{
    double infinity = 0.0;
    if (overflows(token, infinity))
        message.Add(static_cast<float>(infinity));
    else if (token.IsInt())
    {
        const int64_t value = integerValueOf(token);
        if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
            message.Add(static_cast<int>(value));
        else
            message.Add(static_cast<long long>(value));
    }
    else if (token.IsBoolean())
        message.Add(token.GetBooleanValue());
    else if (token.IsNumber())
        message.Add(static_cast<float>(token.GetDoubleValue()));
    else if (token.IsQuoted())
        message.Add(token.Unquoted());
    else
        message.Add(token);
}
} // namespace

OscMessage OscMessage::CreateFromText(const String& line)
{
    String text(line);
    if (text.CountOccurence('\'', Case::Sensitive) == 2)
        text.Replace('\'', '"');

    const StringArray tokens = StringArray::SplitListPreservingQuotedText(text, '"');
    if (tokens.IsEmpty())
        KEL_THROW(String("invalid OSC message ") << ErrorText::Quoted(line), "KelOscMessage", 626);
    if (!tokens.ContainsNonWhitespaceCharactersItem())
        KEL_THROW(String("invalid OSC message ") << ErrorText::Quoted(line), "KelOscMessage", 632);

    OscMessage message{OscAddressPattern(tokens[0])};
    for (unsigned long i = 1; i < tokens.Size(); ++i)
        addTokenAsArgument(message, tokens[i]);
    return message;
}
} // namespace kel
