/*
 * Encodes bundles, messages and arguments as big-endian OSC bytes in the memory stream the class
 * derives from. The public calls run their private counterparts through guarded, which turns an
 * exception into false; the private ones call one another directly, so nested bundles share the
 * outermost guard. Bundles and elements recurse into each other, and a failed write ends the whole
 * operation.
 */
#include "osc/KelOscOutputStream.h"

#include <cstring>

namespace kel
{
namespace
{
constexpr uint64_t paddingOf(uint64_t length) noexcept
{
    // The outer modulo turns 4 back into 0 for an aligned length: 5 gives 3, 8 gives 0.
    return (4 - length % 4) % 4;
}

/** The tag written for a kind: 'h' as 'i', 'd' as 'f'. */
char writtenTag(char kind) noexcept
{
    // Must agree with writeArgument, which gives these two kinds four bytes; an unchanged tag
    // would make a reader take eight.
    switch (kind)
    {
    case 'h': return 'i';
    case 'd': return 'f';
    default: return kind;
    }
}
} // namespace

bool OscOutputStream::WriteBundle(const OscBundle& bundle) noexcept
{
    return guarded([&] { return writeBundle(bundle); });
}

bool OscOutputStream::WriteBundleElement(const OscBundle::Element& element) noexcept
{
    return guarded([&] { return writeBundleElement(element); });
}

bool OscOutputStream::WriteMessage(const OscMessage& message) noexcept
{
    return guarded([&] { return writeMessage(message); });
}

bool OscOutputStream::WriteArgument(const OscArgument& argument) noexcept
{
    return guarded([&] { return writeArgument(argument); });
}

//==============================================================================
bool OscOutputStream::writeBundle(const OscBundle& bundle)
{
    // Eight bytes take in the literal's own zero, so the tag is already terminated and aligned.
    if (!Write("#bundle", 8) || !WriteInt64BigEndian(static_cast<int64_t>(bundle.GetTimeTag())))
        return false;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
        if (!writeBundleElement(bundle[i]))
            return false;
    return true;
}

bool OscOutputStream::writeBundleElement(const OscBundle::Element& element)
{
    // Refused before the placeholder goes out, so an empty element adds no bytes.
    if (element.GetMessage() == nullptr && element.GetBundle() == nullptr)
        return false;

    const int64_t start = GetPosition();
    if (!WriteIntBigEndian(0))
        return false;
    const bool written = element.GetMessage() != nullptr ? writeMessage(*element.GetMessage())
                                                         : writeBundle(*element.GetBundle());
    if (!written)
        return false;

    const int64_t end = GetPosition();
    // The size field does not count itself: start 16 and end 36 give 16.
    const int64_t length = end - start - 4;
    if (length > INT32_MAX)
        return false;
    // Back to the end after patching, or the next write would land on this element's contents.
    return SetPosition(start) && WriteIntBigEndian(static_cast<int32_t>(length)) && SetPosition(end);
}

bool OscOutputStream::writeMessage(const OscMessage& message)
{
    if (!writeOscString(message.GetPattern().GetText().GetChars()))
        return false;

    // ',' + one tag per argument + the zero byte, padded.
    const unsigned long numArguments = message.GetNumArguments();
    const uint64_t tagLength = numArguments + 2;
    char local[64];
    // Leaves three bytes for the largest padding: up to 59 arguments fit the local array, more go
    // out byte by byte.
    if (tagLength + 3 <= sizeof(local))
    {
        local[0] = ',';
        for (unsigned long i = 0; i < numArguments; ++i)
            local[i + 1] = writtenTag(message.GetArgument(i).GetTypeTag());
        std::memset(local + numArguments + 1, 0, 4);
        if (!Write(local, tagLength + paddingOf(tagLength)))
            return false;
    }
    else
    {
        if (!WriteByte(','))
            return false;
        for (unsigned long i = 0; i < numArguments; ++i)
            if (!WriteByte(writtenTag(message.GetArgument(i).GetTypeTag())))
                return false;
        if (!WriteRepeatedByte(0, 1 + paddingOf(tagLength)))
            return false;
    }

    for (unsigned long i = 0; i < numArguments; ++i)
        if (!writeArgument(message.GetArgument(i)))
            return false;
    return true;
}

bool OscOutputStream::writeArgument(const OscArgument& argument)
{
    switch (argument.GetTypeTag())
    {
    // The tag alone carries the value, so no data follows.
    case 'T':
    case 'F': return true;
    case 'i': return WriteIntBigEndian(argument.value.i);
    case 'h': return WriteIntBigEndian(argument.GetIntValue());
    case 'f': return WriteFloatBigEndian(argument.value.f);
    case 'd': return WriteFloatBigEndian(static_cast<float>(argument.value.d));
    case 's': return writeOscString(argument.GetStringValue().GetChars());
    case 'b':
    {
        const MemoryBlock& blob = argument.GetBlob();
        const uint64_t size = blob.GetSize();
        if (size > INT32_MAX)
            return false;
        // The size written leaves out the padding: 5 bytes of data are announced as 5 and followed
        // by 3 zeros.
        return WriteIntBigEndian(static_cast<int32_t>(size)) && Write(blob.GetData(), size)
               && WriteRepeatedByte(0, paddingOf(size));
    }
    default: return false;
    }
}

bool OscOutputStream::writeOscString(const char* text)
{
    // The terminator counts before padding: "abc" takes 4 bytes, "abcd" takes 8.
    const uint64_t length = std::strlen(text) + 1;
    return Write(text, length) && WriteRepeatedByte(0, paddingOf(length));
}
} // namespace kel
