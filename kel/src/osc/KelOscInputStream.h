#pragma once

#include "containers/KelVector.h"
#include "memory/KelMemoryBlock.h"
#include "memory/KelMemoryInputStream.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelString.h"

#include <cstdint>

namespace kel
{
/**
    The strict reader of OSC 1.0 binary packets, working in place on the caller's bytes (which
    must outlive the stream).

    Every shortage of bytes, non-zero padding byte, unknown tag and size that does not add up
    raises kel::Exception naming what was being read; what was being built is destroyed and the
    position stays where the failure happened. Bundles nest at most 64 levels deep.
*/
class OscInputStream final : public MemoryInputStream
{
public:
    OscInputStream(const void* data, unsigned long size) noexcept : MemoryInputStream(data, size) {}

    /** The deepest bundle nesting a packet may hold (the outermost bundle is level 1). */
    static constexpr int maximumBundleDepth = 64;

    /** One element of exactly size bytes: a bundle ('#') or a message ('/'). The entry point
        for a whole packet (size = the packet's size). */
    OscBundle::Element ReadElementWithKnownSize(unsigned long size);
    /** A size-prefixed element. */
    OscBundle::Element ReadElement();
    OscMessage ReadMessage();
    /** A bundle; its elements are read while more than four bytes of limit remain. */
    OscBundle ReadBundle(unsigned long limit);

    OscAddressPattern ReadAddressPattern();
    /** The tag letters, without the ','. */
    Vector<char> ReadTypeTagString();
    /** 'd' is read as 'f' (narrowed). */
    OscArgument ReadArgument(const char& tag);

    int32_t ReadInt32();
    int64_t ReadInt64();
    float ReadFloat32();
    double ReadFloat64();
    uint64_t ReadTimeTag();
    /** The bytes up to a zero byte, which must lie inside the stream, then the padding. */
    String ReadString();
    MemoryBlock ReadBlob();

private:
    uint64_t remaining() noexcept;
    /** Raises message, located at this unit and line, unless count bytes remain. */
    void requireBytes(uint64_t count, const char* message, unsigned long line);
    void readPaddingZeros(unsigned long count);
    OscBundle::Element readMessageWithCheckedSize(unsigned long size);
    OscBundle::Element readBundleWithCheckedSize(unsigned long size, int depth);
    /** enclosingDepth: the number of bundles around the element. */
    OscBundle::Element readElementWithKnownSize(unsigned long size, int enclosingDepth);
    OscBundle::Element readElement(int enclosingDepth);
    /** depth: the level of this bundle. */
    OscBundle readBundle(unsigned long limit, int depth);
};
} // namespace kel
