#include "osc/KelOscAddress.h"

#include "common/KelException.h"
#include "common/KelLocation.h"

#include <utility>

namespace kel
{
namespace
{
bool isRefusedInAddress(unsigned int c) noexcept
{
    if (c < 32 || c > 126)
        return true;
    switch (c)
    {
    case ' ':
    case '#':
    case '*':
    case ',':
    case '/':
    case '?':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}
} // namespace

OscAddress::OscAddress(const String& address)
{
    tokeniseAddress(address);
}

OscAddress::OscAddress(const char* address)
{
    tokeniseAddress(String(address));
}

OscAddress::OscAddress(OscAddress&& other) noexcept
    : components(std::move(other.components)), text(std::move(other.text))
{
    other.components.Clear();
    other.text = HashedString();
}

OscAddress& OscAddress::operator=(OscAddress&& other) noexcept
{
    if (this != &other)
    {
        components = std::move(other.components);
        text = std::move(other.text);
        other.components.Clear();
        other.text = HashedString();
    }
    return *this;
}

void OscAddress::ThrowCharacterError(unsigned int refused, const String& text)
{
    String character;
    character.Append(static_cast<char>(refused & 0xFFu));
    KEL_THROW(String("OSC format error: Character ") << character.Quoted('"') << " not allowed in address pattern "
                                                        << text.Quoted('"'),
              "KelOscAddress", 98);
}

void OscAddress::tokeniseAddress(const String& address)
{
    if (address.GetLength() == 1 && address[0] == '/')
    {
        text = address;
        return;
    }

    // The first byte stands for the leading '/' and is never checked; every other character
    // belongs to a component, '/' being the separator (and refused inside a component).
    const char* p = address.GetChars() + (address.IsEmpty() ? 0 : 1);
    const char* const end = address.GetChars() + address.GetLength();
    while (p < end)
    {
        if (*p == '/')
        {
            ++p;
            continue;
        }
        const unsigned int c = CharPointer_UTF8::ReadAndAdvance(p);
        if (isRefusedInAddress(c))
            ThrowCharacterError(c, address);
    }

    components = PooledHashedStringArray::TokeniseOsc(address);
    if (address.EndsWith('/'))
        text = address.SubString(0, address.GetLength() - 1);
    else
        text = address;
}
} // namespace kel
