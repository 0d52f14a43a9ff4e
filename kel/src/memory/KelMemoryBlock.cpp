#include "memory/KelMemoryBlock.h"

#include <cstring>

namespace kel
{
MemoryBlock::MemoryBlock(uint64_t initialSize, bool zeroed)
{
    if (initialSize > 0)
    {
        data.Allocate(initialSize, zeroed);
        size = initialSize;
    }
}

MemoryBlock::MemoryBlock(const MemoryBlock& other)
{
    if (other.size > 0)
    {
        data.Malloc(other.size, 1);
        std::memcpy(data.Get(), other.data.Get(), other.size);
        size = other.size;
    }
}

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other)
{
    if (this != &other)
    {
        SetSize(other.size, false);
        if (size > 0)
            std::memcpy(data.Get(), other.data.Get(), size);
    }
    return *this;
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept : data(std::move(other.data)), size(other.size)
{
    other.size = 0;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept
{
    data = std::move(other.data);
    std::swap(size, other.size);
    return *this;
}

void MemoryBlock::SetSize(uint64_t newSize, bool zeroNewBytes)
{
    if (newSize == size)
        return;
    if (newSize == 0)
    {
        data.Free();
        size = 0;
        return;
    }
    if (data.Get() != nullptr)
    {
        data.Realloc(newSize, 1);
        if (zeroNewBytes && newSize > size)
            std::memset(data.Get() + size, 0, newSize - size);
    }
    else
    {
        data.Allocate(newSize, zeroNewBytes);
    }
    size = newSize;
}

void MemoryBlock::EnsureSize(uint64_t minimumSize, bool zeroNewBytes)
{
    if (size < minimumSize)
        SetSize(minimumSize, zeroNewBytes);
}

void MemoryBlock::FillWith(uint8_t byte) noexcept
{
    if (size > 0)
        std::memset(data.Get(), byte, size);
}

void MemoryBlock::CopyFrom(const void* source, int32_t offset, uint64_t count) noexcept
{
    const char* from = static_cast<const char*>(source);
    uint64_t start = 0;
    if (offset < 0)
    {
        const uint64_t dropped = static_cast<uint64_t>(-static_cast<int64_t>(offset));
        if (count <= dropped)
            return;
        from += dropped;
        count -= dropped;
    }
    else
    {
        start = static_cast<uint64_t>(offset);
    }

    // Also guards size - start below: an offset at or past the end leaves no room.
    if (start >= size)
        return;
    if (count > size - start)
        count = size - start;
    if (count > 0)
        std::memcpy(data.Get() + start, from, count);
}
} // namespace kel
