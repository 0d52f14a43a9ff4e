#include "memory/KelOutputStream.h"

#include <cstring>

namespace kel
{
namespace
{
template <int count>
void toBigEndian(uint64_t value, unsigned char (&bytes)[count]) noexcept
{
    for (int i = count - 1; i >= 0; --i)
    {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}
} // namespace

bool OutputStream::WriteByte(char byte)
{
    return Write(&byte, 1);
}

bool OutputStream::WriteIntBigEndian(int32_t value)
{
    unsigned char bytes[4];
    toBigEndian(static_cast<uint32_t>(value), bytes);
    return Write(bytes, 4);
}

bool OutputStream::WriteInt64BigEndian(int64_t value)
{
    unsigned char bytes[8];
    toBigEndian(static_cast<uint64_t>(value), bytes);
    return Write(bytes, 8);
}

bool OutputStream::WriteFloatBigEndian(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    unsigned char bytes[4];
    toBigEndian(bits, bytes);
    return Write(bytes, 4);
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
