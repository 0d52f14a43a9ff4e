#pragma once

#include "memory/KelInputStream.h"

namespace kel
{
/** Reads bytes that the caller owns, in place: they are never copied and must outlive the stream. */
class MemoryInputStream : public InputStream
{
public:
    MemoryInputStream(const void* sourceData, uint64_t sourceSize) noexcept
        : data(static_cast<const char*>(sourceData)), totalLength(sourceSize)
    {
    }
    ~MemoryInputStream() override = default;

    int64_t GetTotalLength() override { return static_cast<int64_t>(totalLength); }
    bool IsExhausted() override { return position >= totalLength; }
    int64_t Read(void* destination, int64_t maximum) override;
    int64_t GetPosition() override { return static_cast<int64_t>(position); }
    /** Clamped to [0, total length]; always true. */
    bool SetPosition(int64_t newPosition) override
    {
        if (newPosition < 0)
            position = 0;
        else if (static_cast<uint64_t>(newPosition) > totalLength)
            position = totalLength;
        else
            position = static_cast<uint64_t>(newPosition);
        return true;
    }

    /** The caller's bytes, from the start. */
    const char* GetData() const noexcept { return data; }

private:
    const char* data;
    uint64_t totalLength;
    uint64_t position = 0;
};
} // namespace kel
