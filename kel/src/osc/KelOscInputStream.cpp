#include "osc/KelOscInputStream.h"

#include "common/KelException.h"
#include "common/KelExceptionTranslation.h"
#include "common/KelLocation.h"

#include <cstring>
#include <utility>

namespace kel
{
namespace
{
bool isAcceptedTag(char c) noexcept
{
    switch (c)
    {
    case 'F':
    case 'I':
    case 'N':
    case 'T':
    case 'b':
    case 'd':
    case 'f':
    case 'h':
    case 'i':
    case 'r':
    case 's': return true;
    default: return false;
    }
}

/** An allocation failure raises "out of memory" located at the name of the operation that asked. */
__attribute__((noinline)) OscMessage* allocateMessage(OscMessage&& message)
{
    OscMessage* result = nullptr;
    TranslateAllocation([&] { result = new OscMessage(std::move(message)); }, "KelOscInputStream", 0);
    return result;
}
} // namespace

uint64_t OscInputStream::remaining() noexcept
{
    return static_cast<uint64_t>(GetTotalLength() - GetPosition());
}

void OscInputStream::requireBytes(uint64_t count, const char* message, unsigned long line)
{
    if (remaining() < count)
        KEL_THROW(String(message), "KelOscInputStream", line);
}

//==============================================================================
int64_t OscInputStream::ReadInt64()
{
    requireBytes(8, "OSC input stream exhausted while reading int64", 68);
    return ReadInt64BigEndian();
}

int32_t OscInputStream::ReadInt32()
{
    requireBytes(4, "OSC input stream exhausted while reading int32", 78);
    return ReadIntBigEndian();
}

float OscInputStream::ReadFloat32()
{
    requireBytes(4, "OSC input stream exhausted while reading float", 98);
    return ReadFloatBigEndian();
}

double OscInputStream::ReadFloat64()
{
    requireBytes(8, "OSC input stream exhausted while reading double", 108);
    return ReadDoubleBigEndian();
}

String OscInputStream::ReadString()
{
    requireBytes(4, "OSC input stream exhausted while reading string", 118);
    const uint64_t available = remaining();
    const char* const start = GetData() + GetPosition();
    const void* const terminator = std::memchr(start, 0, available);
    if (terminator == nullptr)
    {
        SetPosition(GetTotalLength());
        KEL_THROW(String("OSC input stream exhausted before finding null terminator of string"), "KelOscInputStream",
                  129);
    }

    const unsigned long length = static_cast<unsigned long>(static_cast<const char*>(terminator) - start);
    String text(CharPointer_UTF8(start), length);
    SetPosition(GetPosition() + static_cast<int64_t>(length) + 1);
    readPaddingZeros(length + 1);
    return text;
}

MemoryBlock OscInputStream::ReadBlob()
{
    requireBytes(4, "OSC input stream exhausted while reading blob", 143);

    // In 64 bits: a negative size, or one whose padded length passes the end, is refused.
    const int64_t size = ReadIntBigEndian();
    const int64_t padded = (size + 3) & ~static_cast<int64_t>(3);
    if (size < 0 || static_cast<uint64_t>(padded) > remaining())
        KEL_THROW(String("OSC input stream exhausted before reaching end of blob"), "KelOscInputStream", 150);

    MemoryBlock blob(static_cast<uint64_t>(size), false);
    if (size > 0)
        Read(blob.GetData(), size);
    readPaddingZeros(static_cast<unsigned long>(size));
    return blob;
}

uint64_t OscInputStream::ReadTimeTag()
{
    requireBytes(8, "OSC input stream exhausted while reading time tag", 165);
    return static_cast<uint64_t>(ReadInt64BigEndian());
}

//==============================================================================
OscAddressPattern OscInputStream::ReadAddressPattern()
{
    return OscAddressPattern(ReadString());
}

Vector<char> OscInputStream::ReadTypeTagString()
{
    requireBytes(4, "OSC input stream exhausted while reading type tag string", 187);
    const uint64_t available = remaining();
    const char* const start = GetData() + GetPosition();
    if (start[0] != ',')
        KEL_THROW(String("OSC input stream format error: expected type tag string"), "KelOscInputStream", 192);

    // The letters are checked up to the zero byte, then copied in one allocation.
    uint64_t i = 1;
    for (;; ++i)
    {
        if (i >= available)
        {
            SetPosition(GetTotalLength());
            KEL_THROW(String("OSC input stream exhausted while reading type tag string"), "KelOscInputStream", 199);
        }
        const char c = start[i];
        if (c == 0)
            break;
        if (!isAcceptedTag(c))
        {
            SetPosition(GetPosition() + static_cast<int64_t>(i));
            String message("OSC input stream format error: encountered unsupported type tag : ");
            message.Append(c);
            KEL_THROW(message, "KelOscInputStream", 211);
        }
    }

    const unsigned long numTags = static_cast<unsigned long>(i - 1);
    Vector<char> tags;
    if (numTags > 0)
    {
        tags.Resize(numTags);
        std::memcpy(tags.Data(), start + 1, numTags);
    }
    SetPosition(GetPosition() + static_cast<int64_t>(i) + 1);
    readPaddingZeros(numTags + 2);
    return tags;
}

OscArgument OscInputStream::ReadArgument(const char& tag)
{
    OscArgument argument;
    argument.kind = tag;
    switch (tag)
    {
    case 'F': argument.value.flag = 0; break;
    case 'T': argument.value.flag = 1; break;
    case 'i': argument.value.i = ReadInt32(); break;
    case 'h': argument.value.h = ReadInt64(); break;
    case 'f': argument.value.f = ReadFloat32(); break;
    case 'd':
        argument.kind = 'f';
        argument.value.f = static_cast<float>(ReadFloat64());
        break;
    case 's': argument.text = ReadString(); break;
    case 'b': argument.blob = ReadBlob(); break;
    default:
        KEL_THROW(String("OSC input stream: internal error while reading message argument"), "KelOscInputStream",
                  240);
    }
    return argument;
}

OscMessage OscInputStream::ReadMessage()
{
    OscMessage message(ReadAddressPattern());
    const Vector<char> tags = ReadTypeTagString();
    message.arguments.GetVector().Reserve(tags.Size());
    for (const char tag : tags)
        message.addArgument(ReadArgument(tag));
    return message;
}

//==============================================================================
OscBundle OscInputStream::ReadBundle(unsigned long limit)
{
    return readBundle(limit, 1);
}

OscBundle OscInputStream::readBundle(unsigned long limit, int depth)
{
    if (depth > maximumBundleDepth)
        KEL_THROW(String("OSC input stream format error: bundles nested too deeply"), "KelOscInputStream", 264);
    requireBytes(16, "OSC input stream exhausted while reading bundle", 269);
    if (ReadString() != "#bundle")
        KEL_THROW(String("OSC input stream format error: bundle does not start with string '#bundle'"),
                  "KelOscInputStream", 274);

    OscBundle bundle;
    bundle.SetTimeTag(ReadTimeTag());

    unsigned long count = 16;
    while (count < limit && !IsExhausted())
    {
        const int64_t start = GetPosition();
        OscBundle::Element element = readElement(depth);
        count += static_cast<unsigned long>(GetPosition() - start);
        bundle.elements.EmplaceBack(std::move(element));
    }
    return bundle;
}

OscBundle::Element OscInputStream::ReadElement()
{
    return readElement(0);
}

OscBundle::Element OscInputStream::readElement(int enclosingDepth)
{
    requireBytes(4, "OSC input stream exhausted while reading bundle element size", 299);
    const int32_t size = ReadIntBigEndian();
    if (size >= 0 && size < 4)
        KEL_THROW(String("OSC input stream format error: invalid bundle element size"), "KelOscInputStream", 306);
    // A negative size becomes a size that never remains.
    return readElementWithKnownSize(static_cast<unsigned long>(static_cast<int64_t>(size)), enclosingDepth);
}

OscBundle::Element OscInputStream::ReadElementWithKnownSize(unsigned long size)
{
    return readElementWithKnownSize(size, 0);
}

OscBundle::Element OscInputStream::readElementWithKnownSize(unsigned long size, int enclosingDepth)
{
    requireBytes(size, "OSC input stream exhausted while reading bundle element content", 317);
    if (size == 0 || GetData() == nullptr)
        KEL_THROW(String("OSC input stream: invalid bundle element content"), "KelOscInputStream", 324);

    switch (GetData()[GetPosition()])
    {
    case '#': return readBundleWithCheckedSize(size, enclosingDepth + 1);
    case '/': return readMessageWithCheckedSize(size);
    default: KEL_THROW(String("OSC input stream: invalid bundle element content"), "KelOscInputStream", 343);
    }
}

void OscInputStream::readPaddingZeros(unsigned long count)
{
    const unsigned long padding = (4 - count % 4) % 4;
    if (padding == 0)
        return;
    const char* const p = GetData() + GetPosition();
    const bool present = remaining() >= padding;
    for (unsigned long i = 0; present && i < padding; ++i)
    {
        if (p[i] != 0)
        {
            SetPosition(GetPosition() + static_cast<int64_t>(i));
            KEL_THROW(String("OSC input stream format error: missing padding zeros"), "KelOscInputStream", 357);
        }
    }
    if (!present)
    {
        SetPosition(GetTotalLength());
        KEL_THROW(String("OSC input stream format error: missing padding zeros"), "KelOscInputStream", 357);
    }
    SetPosition(GetPosition() + static_cast<int64_t>(padding));
}

OscBundle::Element OscInputStream::readBundleWithCheckedSize(unsigned long size, int depth)
{
    const int64_t start = GetPosition();
    OscBundle::Element element(readBundle(size >= 4 ? size - 4 : 0, depth));
    if (static_cast<unsigned long>(GetPosition() - start) != size)
        KEL_THROW(String("OSC input stream format error: wrong element content size encountered while reading bundle"),
                  "KelOscInputStream", 376);
    return element;
}

OscBundle::Element OscInputStream::readMessageWithCheckedSize(unsigned long size)
{
    const int64_t start = GetPosition();
    OscBundle::Element element(allocateMessage(ReadMessage()));
    if (static_cast<unsigned long>(GetPosition() - start) != size)
        KEL_THROW(String("OSC input stream format error: wrong element content size encountered while reading message"),
                  "KelOscInputStream", 390);
    return element;
}
} // namespace kel
