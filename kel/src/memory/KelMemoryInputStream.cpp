#include "memory/KelMemoryInputStream.h"

#include <cstring>

namespace kel
{
int64_t MemoryInputStream::Read(void* destination, int64_t maximum)
{
    if (maximum <= 0 || position >= totalLength)
        return 0;
    const uint64_t remaining = totalLength - position;
    const uint64_t count = static_cast<uint64_t>(maximum) < remaining ? static_cast<uint64_t>(maximum) : remaining;
    std::memcpy(destination, data + position, count);
    position += count;
    return static_cast<int64_t>(count);
}
} // namespace kel
