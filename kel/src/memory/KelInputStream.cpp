#include "memory/KelInputStream.h"

#include "memory/KelBigEndian.h"
#include "memory/KelMemoryBlock.h"

#include <cstring>

namespace kel
{
namespace
{
/** The value, most significant byte first; 0 when fewer bytes arrive (those that did are consumed). */
template <typename Value>
Value readBigEndian(InputStream& stream)
{
    unsigned char bytes[sizeof(Value)];
    if (stream.Read(bytes, sizeof(bytes)) != static_cast<int64_t>(sizeof(bytes)))
        return Value(0);
    return BigEndian::Decode<Value>(bytes);
}
} // namespace

int64_t InputStream::GetNumBytesRemaining()
{
    const int64_t total = GetTotalLength();
    if (total < 0)
        return total;
    return total - GetPosition();
}

int64_t InputStream::ReadIntoMemoryBlock(MemoryBlock& block, int64_t maximum)
{
    const int64_t remaining = GetTotalLength() - GetPosition();
    const int64_t count = (maximum >= 0 && (remaining <= 0 || maximum <= remaining)) ? maximum : remaining;
    if (count <= 0)
        return 0;
    block.SetSize(static_cast<uint64_t>(count), false);
    return Read(block.GetData(), count);
}

String InputStream::ReadString()
{
    MemoryBlock buffer(256, false);
    uint64_t length = 0;
    for (;;)
    {
        char c = 0;
        if (Read(&c, 1) != 1 || c == 0)
            break;
        if (length == buffer.GetSize())
            buffer.SetSize(buffer.GetSize() + 512, false);
        buffer.GetData()[length++] = c;
    }
    return String(CharPointer_UTF8(buffer.GetData()), length);
}

int InputStream::ReadByte()
{
    signed char c = 0;
    if (Read(&c, 1) != 1)
        return 0;
    return c;
}

int32_t InputStream::ReadIntBigEndian()
{
    return readBigEndian<int32_t>(*this);
}

int64_t InputStream::ReadInt64BigEndian()
{
    return readBigEndian<int64_t>(*this);
}

float InputStream::ReadFloatBigEndian()
{
    return readBigEndian<float>(*this);
}

double InputStream::ReadDoubleBigEndian()
{
    return readBigEndian<double>(*this);
}
} // namespace kel
