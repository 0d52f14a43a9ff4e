#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
/**
    An abstract destination of bytes with big-endian writers.
    Every writer returns what Write returned.
*/
class OutputStream
{
public:
    virtual ~OutputStream() = default;

    virtual bool SetPosition(int64_t position) = 0;
    virtual int64_t GetPosition() = 0;
    virtual bool Write(const void* source, uint64_t count) = 0;
    virtual bool WriteRepeatedByte(uint8_t byte, uint64_t count) = 0;
    virtual void Flush() = 0;

    bool WriteByte(char byte);
    /** Most significant byte first. */
    bool WriteIntBigEndian(int32_t value);
    bool WriteInt64BigEndian(int64_t value);
    /** The float's IEEE bits, most significant byte first. */
    bool WriteFloatBigEndian(float value);
    /** The text's bytes up to its first zero byte, then one zero byte. */
    bool WriteString(const String& text);
};

/** One byte. */
OutputStream& operator<<(OutputStream& stream, char byte);
/** The C text's bytes, without its terminator. */
OutputStream& operator<<(OutputStream& stream, const char* text);
/** All bytes of the text (its byte length), without a terminator. */
OutputStream& operator<<(OutputStream& stream, const String& text);
} // namespace kel
