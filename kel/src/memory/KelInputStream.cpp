#include "memory/KelInputStream.h"

#include "memory/KelMemoryBlock.h"

#include <cstring>

namespace kel
{
namespace
{
uint64_t fromBigEndian(const unsigned char* bytes, int count) noexcept
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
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
    unsigned char bytes[4];
    if (Read(bytes, 4) != 4)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(fromBigEndian(bytes, 4)));
}

int64_t InputStream::ReadInt64BigEndian()
{
    unsigned char bytes[8];
    if (Read(bytes, 8) != 8)
        return 0;
    return static_cast<int64_t>(fromBigEndian(bytes, 8));
}

float InputStream::ReadFloatBigEndian()
{
    unsigned char bytes[4];
    if (Read(bytes, 4) != 4)
        return 0.0f;
    const uint32_t bits = static_cast<uint32_t>(fromBigEndian(bytes, 4));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double InputStream::ReadDoubleBigEndian()
{
    unsigned char bytes[8];
    if (Read(bytes, 8) != 8)
        return 0.0;
    const uint64_t bits = fromBigEndian(bytes, 8);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
} // namespace kel
