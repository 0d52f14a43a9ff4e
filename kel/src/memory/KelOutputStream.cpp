#include "memory/KelOutputStream.h"

#include "memory/KelBigEndian.h"

#include <cstring>

namespace kel
{
namespace
{
/** The value, most significant byte first. */
template <typename Value>
bool writeBigEndian(OutputStream& stream, Value value)
{
    unsigned char bytes[sizeof(Value)];
    BigEndian::Encode(value, bytes);
    return stream.Write(bytes, sizeof(bytes));
}
} // namespace

bool OutputStream::WriteByte(char byte)
{
    return Write(&byte, 1);
}

bool OutputStream::WriteIntBigEndian(int32_t value)
{
    return writeBigEndian(*this, value);
}

bool OutputStream::WriteInt64BigEndian(int64_t value)
{
    return writeBigEndian(*this, value);
}

bool OutputStream::WriteFloatBigEndian(float value)
{
    return writeBigEndian(*this, value);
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
