#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
class MemoryBlock;

/**
    An abstract source of bytes with big-endian readers.
    Short reads are not errors here: the number readers give 0 and ReadString stops.
*/
class InputStream
{
public:
    virtual ~InputStream() = default;

    /** The total number of bytes; negative when unknown. */
    virtual int64_t GetTotalLength() = 0;
    virtual bool IsExhausted() = 0;
    /** Copies up to maximum bytes to destination; returns the number copied, 0 at the end. */
    virtual int64_t Read(void* destination, int64_t maximum) = 0;
    virtual int64_t GetPosition() = 0;
    virtual bool SetPosition(int64_t position) = 0;

    /** Total length - position; a negative (unknown) total length is returned unchanged. */
    int64_t GetNumBytesRemaining();

    /**
        Reads into block, sized to exactly the number of bytes asked: maximum when it is >= 0 and
        fits in what remains (or nothing remains), otherwise all that remains. Returns the number
        read; 0, with the block untouched, when there is nothing to ask for.
    */
    int64_t ReadIntoMemoryBlock(MemoryBlock& block, int64_t maximum);

    /** Bytes up to a zero byte (or the end), without the zero byte. */
    String ReadString();

    /** One byte as a signed 8-bit value; 0 when nothing could be read. */
    int ReadByte();

    /** Most significant byte first; 0 when fewer bytes arrive (those that did are consumed). */
    int32_t ReadIntBigEndian();
    int64_t ReadInt64BigEndian();
    float ReadFloatBigEndian();
    double ReadDoubleBigEndian();
};
} // namespace kel
