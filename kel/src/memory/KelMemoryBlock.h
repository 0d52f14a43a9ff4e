#pragma once

#include "memory/KelHeapBlock.h"

#include <cstdint>

namespace kel
{
/**
    A resizable block of bytes. An empty block owns no storage; a block of size n owns exactly n bytes.
    Copying a block copies its bytes.
*/
class MemoryBlock
{
public:
    MemoryBlock() noexcept = default;
    /** size bytes, zero-filled when asked; size 0 allocates nothing. */
    MemoryBlock(uint64_t size, bool zeroed);
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock& operator=(const MemoryBlock& other);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    ~MemoryBlock() = default;

    char* GetData() noexcept { return data.Get(); }
    const char* GetData() const noexcept { return data.Get(); }
    uint64_t GetSize() const noexcept { return size; }

    /** Resizes, keeping the common prefix; the added bytes are zeroed when zeroNewBytes is set.
        Size 0 frees the storage. */
    void SetSize(uint64_t newSize, bool zeroNewBytes);
    /** Grows to newSize when smaller; never shrinks. */
    void EnsureSize(uint64_t minimumSize, bool zeroNewBytes);
    void FillWith(uint8_t byte) noexcept;

    /**
        Copies count bytes of source to the block starting at offset, clipped at the block's end.
        A negative offset drops the first -offset bytes of source. An offset at or past the end
        copies nothing.
    */
    void CopyFrom(const void* source, int32_t offset, uint64_t count) noexcept;

private:
    HeapBlock<char> data;
    uint64_t size = 0;
};
} // namespace kel
