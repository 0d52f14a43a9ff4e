#include "memory/KelMemoryOutputStream.h"

#include <cstring>

namespace kel
{
MemoryOutputStream::MemoryOutputStream(uint64_t initialSize)
{
    if (initialSize > 0)
    {
        storage.Malloc(initialSize, 1);
        allocatedSize = initialSize;
    }
}

bool MemoryOutputStream::SetPosition(int64_t newPosition)
{
    if (newPosition > static_cast<int64_t>(dataSize))
        return false;
    position = newPosition < 0 ? dataSize : static_cast<uint64_t>(newPosition);
    return true;
}

bool MemoryOutputStream::Write(const void* source, uint64_t count)
{
    if (count == 0)
        return true;
    std::memcpy(prepareToWrite(count), source, count);
    return true;
}

bool MemoryOutputStream::WriteRepeatedByte(uint8_t byte, uint64_t count)
{
    if (count == 0)
        return true;
    std::memset(prepareToWrite(count), byte, count);
    return true;
}

const char* MemoryOutputStream::GetData()
{
    if (allocatedSize > dataSize)
        storage.Get()[dataSize] = 0;
    return storage.Get();
}

String MemoryOutputStream::ConvertToUTF8()
{
    const char* data = GetData();
    if (dataSize == 0)
        return String();
    return String(CharPointer_UTF8(data), dataSize);
}
} // namespace kel
