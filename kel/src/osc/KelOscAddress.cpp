#include "osc/KelOscAddress.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "text/KelErrorText.h"

namespace kel
{
namespace
{
bool isRefusedInAddress(unsigned char c) noexcept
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

/** The byte itself when printable, else \xhh: a NUL byte would end the message's C text. */
String shownByte(unsigned char c)
{
    if (c >= 32 && c <= 126)
        return String(std::string(1, static_cast<char>(c)));
    return ErrorText::Hex(c);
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

void OscAddress::ThrowCharacterError(unsigned int refused, const String& text)
{
    KEL_THROW(String("OSC format error: Character ") << shownByte(static_cast<unsigned char>(refused & 0xFFu)).Quoted('"')
                                                        << " not allowed in address pattern " << ErrorText::Quoted(text),
              "KelOscAddress", 98);
}

void OscAddress::tokeniseAddress(const String& address)
{
    if (address.IsEmpty())
        return; // the empty text, as a null reference holds it
    OscAddressData& built = data.Unshared();
    if (address.GetLength() == 1 && address[0] == '/')
    {
        built.text = address;
        return;
    }

    // The first byte stands for the leading '/' and is never checked; every other byte belongs
    // to a component, '/' being the separator. Addresses are printable ASCII: a byte is refused
    // as it is, whatever UTF-8 sequence it may be part of.
    const auto* p = reinterpret_cast<const unsigned char*>(address.GetChars());
    for (unsigned long i = 1; i < address.GetLength(); ++i)
        if (p[i] != '/' && isRefusedInAddress(p[i]))
            ThrowCharacterError(p[i], address);

    built.words = PooledHashedStringArray::TokeniseOsc(address);
    if (address.EndsWith('/'))
        built.text = address.SubString(0, address.GetLength() - 1);
    else
        built.text = address;
}
} // namespace kel
