#include "memory/KelOutputStream.h"

#include <cstring>

namespace kel
{
namespace
{
/** The bits of the value, most significant byte first. */
template <typename Bits, typename Value>
bool writeBigEndian(OutputStream& stream, Value value)
{
    static_assert(sizeof(Value) == sizeof(Bits), "one unsigned type of the value's width");
    Bits bits;
    std::memcpy(&bits, &value, sizeof(bits));
    unsigned char bytes[sizeof(Bits)];
    for (size_t i = sizeof(Bits); i-- > 0;)
    {
        bytes[i] = static_cast<unsigned char>(bits & 0xff);
        bits = static_cast<Bits>(bits >> 8);
    }
    return stream.Write(bytes, sizeof(bytes));
}
} // namespace

bool OutputStream::WriteByte(char byte)
{
    return Write(&byte, 1);
}

bool OutputStream::WriteIntBigEndian(int32_t value)
{
    return writeBigEndian<uint32_t>(*this, value);
}

bool OutputStream::WriteInt64BigEndian(int64_t value)
{
    return writeBigEndian<uint64_t>(*this, value);
}

bool OutputStream::WriteFloatBigEndian(float value)
{
    return writeBigEndian<uint32_t>(*this, value);
}

bool OutputStream::WriteString(const String& text)
{
    const char* chars = text.GetChars();
    return Write(chars, std::strlen(chars) + 1);
}

OutputStream& operator<<(OutputStream& stream, char byte)
{
    stream.WriteByte(byte);
    return stream;
}

OutputStream& operator<<(OutputStream& stream, const char* text)
{
    if (text != nullptr)
        stream.Write(text, std::strlen(text));
    return stream;
}

OutputStream& operator<<(OutputStream& stream, const String& text)
{
    stream.Write(text.GetChars(), text.GetLength());
    return stream;
}
} // namespace kel
