#pragma once

#include "memory/KelHeapBlock.h"
#include "memory/KelOutputStream.h"

namespace kel
{
/**
    An output stream collecting its bytes in a growing heap block.

    Growth: when a write needs as many bytes as are allocated or more, the storage becomes
    (needed + min(needed / 2, 1 MiB) + 32) rounded down to a multiple of 32 bytes.
    Moving back and writing overwrites bytes; the data size only ever grows.
*/
class MemoryOutputStream : public OutputStream
{
public:
    /** initialSize bytes of uninitialised storage (none when 0). */
    explicit MemoryOutputStream(uint64_t initialSize);
    ~MemoryOutputStream() override = default;

    MemoryOutputStream(const MemoryOutputStream&) = delete;
    MemoryOutputStream& operator=(const MemoryOutputStream&) = delete;

    /** A position past the data is refused; a negative one moves to the end of the data. */
    bool SetPosition(int64_t newPosition) override;
    int64_t GetPosition() override { return static_cast<int64_t>(position); }
    bool Write(const void* source, uint64_t count) override;
    bool WriteRepeatedByte(uint8_t byte, uint64_t count) override;
    void Flush() override {}

    /** The written bytes, followed by a zero byte when the storage has room for one. */
    const char* GetData();
    uint64_t GetDataSize() const noexcept { return dataSize; }
    /** Exactly the data-size bytes as a text. */
    String ConvertToUTF8();

private:
    friend class MemoryOutputStreamTestAccess;

    /** Grows the storage for count more bytes at the position and returns where they go.
        Always inlined, so that an allocation failure is located at the writing operation. */
    __attribute__((always_inline)) inline char* prepareToWrite(uint64_t count);

    HeapBlock<char> storage;
    uint64_t allocatedSize = 0;
    uint64_t position = 0;
    uint64_t dataSize = 0;
};

char* MemoryOutputStream::prepareToWrite(uint64_t count)
{
    // A needed size that wraps around asks for more than can ever be allocated.
    uint64_t needed = 0;
    if (__builtin_add_overflow(position, count, &needed))
        needed = UINT64_MAX;

    if (needed >= allocatedSize)
    {
        const uint64_t extra = needed / 2 < 1048576 ? needed / 2 : 1048576;
        uint64_t newSize = 0;
        if (__builtin_add_overflow(needed, extra + 32, &newSize))
            newSize = UINT64_MAX;
        newSize &= ~static_cast<uint64_t>(31);
        if (newSize > allocatedSize)
        {
            storage.Realloc(newSize, 1);
            allocatedSize = newSize;
        }
    }

    char* destination = storage.Get() + position;
    position = needed;
    if (needed > dataSize)
        dataSize = needed;
    return destination;
}
} // namespace kel
