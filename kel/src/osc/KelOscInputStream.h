#pragma once

#include "containers/KelVector.h"
#include "memory/KelBigEndian.h"
#include "memory/KelMemoryBlock.h"
#include "memory/KelMemoryInputStream.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelString.h"

#include <cstdint>
#include <string_view>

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

    int32_t ReadInt32()
    {
        requireBytes(4, "OSC input stream exhausted while reading int32", 78);
        return take<int32_t>();
    }
    int64_t ReadInt64()
    {
        requireBytes(8, "OSC input stream exhausted while reading int64", 68);
        return take<int64_t>();
    }
    float ReadFloat32()
    {
        requireBytes(4, "OSC input stream exhausted while reading float", 98);
        return take<float>();
    }
    double ReadFloat64()
    {
        requireBytes(8, "OSC input stream exhausted while reading double", 108);
        return take<double>();
    }
    uint64_t ReadTimeTag()
    {
        requireBytes(8, "OSC input stream exhausted while reading time tag", 165);
        return take<uint64_t>();
    }
    /** The bytes up to a zero byte, which must lie inside the stream, then the padding. */
    String ReadString();
    MemoryBlock ReadBlob();

private:
    uint64_t remaining() noexcept { return static_cast<uint64_t>(GetTotalLength() - GetPosition()); }
    /** Raises message, located at this unit and line, unless count bytes remain. */
    void requireBytes(uint64_t count, const char* message, unsigned long line)
    {
        if (remaining() < count)
            fail(message, line);
    }
    [[noreturn]] static void fail(const char* message, unsigned long line);
    /** A value whose bytes the caller has checked are there. */
    template <typename Value>
    Value take() noexcept
    {
        const int64_t position = GetPosition();
        const Value value = BigEndian::Decode<Value>(reinterpret_cast<const unsigned char*>(GetData() + position));
        SetPosition(position + static_cast<int64_t>(sizeof(Value)));
        return value;
    }
    /** ReadString's bytes, in place (valid while the caller's bytes are). */
    std::string_view readStringInPlace();
    /** ReadTypeTagString's letters, in place. */
    std::string_view readTypeTagsInPlace();
    /** The zero bytes after count bytes of an item, up to a multiple of four. */
    void readPaddingZeros(unsigned long count)
    {
        const unsigned long padding = (4 - count % 4) % 4;
        const char* const p = GetData() + GetPosition();
        // At most three bytes: all present and zero, or the slow path names the fault.
        if (padding == 0 || (remaining() >= padding && p[0] == 0 && p[padding - 1] == 0 && p[padding / 2] == 0))
            SetPosition(GetPosition() + static_cast<int64_t>(padding));
        else
            readPadding(padding);
    }
    /** Raises the padding error at the first byte that is missing or not zero. */
    [[noreturn]] void readPadding(unsigned long padding);
    /** How many whole elements the size fields ahead announce within limit (a reservation hint). */
    unsigned long countElementsAhead(unsigned long limit) noexcept;

    // Each reads straight into what will hold the result (no moves of read messages).
    void readArgumentInto(OscArgument& argument, char tag);
    /** The type tags and arguments of a message whose pattern has been read. */
    void readArgumentsInto(OscMessage& message);
    /** depth: the level of this bundle. */
    void readBundleInto(OscBundle& bundle, unsigned long limit, int depth);
    /** enclosingDepth: the number of bundles around the element. */
    void readElementInto(OscBundle::Element& element, int enclosingDepth);
    void readElementWithKnownSizeInto(OscBundle::Element& element, unsigned long size, int enclosingDepth);
};
} // namespace kel
