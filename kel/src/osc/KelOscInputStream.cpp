/*
 * Decodes packets by moving one position through the caller's bytes, checking what remains before
 * a value is decoded. An element's first byte selects the path: '#' leads to readBundleInto, which
 * reads size-prefixed elements and so recurses, while '/' leads to a pattern, then type tags, then
 * one argument per tag. The order is fixed, because the tags alone tell how the argument bytes are
 * laid out. The InPlace readers return views into the caller's bytes, and the public readers wrap
 * them or the Into methods, which fill an object that already has its final place.
 */
#include "osc/KelOscInputStream.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "memory/KelBigEndian.h"
#include "osc/KelOscPatternCache.h"
#include "text/KelErrorText.h"

#include <cstring>
#include <utility>

namespace kel
{
namespace
{
// Passing here only lets the tag string be scanned: 'I', 'N' and 'r' get through, yet
// readArgumentInto raises on them.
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
} // namespace

// The line comes from the caller, so the error points at the check that failed and not at this
// helper.
void OscInputStream::fail(const char* message, unsigned long line)
{
    KEL_THROW(String(message), "KelOscInputStream", line);
}

//==============================================================================
String OscInputStream::ReadString()
{
    const std::string_view bytes = readStringInPlace();
    return String(CharPointer_UTF8(bytes.data()), bytes.size());
}

std::string_view OscInputStream::readStringInPlace()
{
    // Even an empty string fills four bytes, its zero and three of padding, so fewer can be
    // refused before the search.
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

    // The length leaves out the zero byte, but the padding must count it: "abc" takes 4 bytes and
    // no padding, "abcd" takes 5 and needs 3 more.
    const unsigned long length = static_cast<unsigned long>(static_cast<const char*>(terminator) - start);
    SetPosition(GetPosition() + static_cast<int64_t>(length) + 1);
    readPaddingZeros(length + 1);
    return std::string_view(start, length);
}

MemoryBlock OscInputStream::ReadBlob()
{
    requireBytes(4, "OSC input stream exhausted while reading blob", 143);

    // In 64 bits: a negative size, or one whose padded length passes the end, is refused.
    const int64_t size = take<int32_t>();
    // Rounds up to a multiple of four, so 5 becomes 8. The sign needs its own test below, since a
    // size of -1 rounds to 0 and would pass the comparison with what remains.
    const int64_t padded = (size + 3) & ~static_cast<int64_t>(3);
    if (size < 0 || static_cast<uint64_t>(padded) > remaining())
        KEL_THROW(String("OSC input stream exhausted before reaching end of blob"), "KelOscInputStream", 150);

    MemoryBlock blob(static_cast<uint64_t>(size), false);
    if (size > 0)
        Read(blob.GetData(), size);
    // The four-byte size field does not disturb the alignment, so only the content counts: 5 bytes
    // are followed by 3 zeros.
    readPaddingZeros(static_cast<unsigned long>(size));
    return blob;
}

//==============================================================================
OscAddressPattern OscInputStream::ReadAddressPattern()
{
    // Packets repeat their patterns: each text is tokenised once per thread.
    return OscPatternCache::ForThisThread().Get(readStringInPlace());
}

// Copies the letters out of the packet, so the result does not depend on the caller's bytes
// staying alive.
Vector<char> OscInputStream::ReadTypeTagString()
{
    const std::string_view letters = readTypeTagsInPlace();
    Vector<char> tags;
    if (!letters.empty())
    {
        tags.Resize(letters.size());
        std::memcpy(tags.Data(), letters.data(), letters.size());
    }
    return tags;
}

std::string_view OscInputStream::readTypeTagsInPlace()
{
    requireBytes(4, "OSC input stream exhausted while reading type tag string", 187);
    const uint64_t available = remaining();
    const char* const start = GetData() + GetPosition();
    if (start[0] != ',')
        KEL_THROW(String("OSC input stream format error: expected type tag string"), "KelOscInputStream", 192);

    // The letters are checked up to the zero byte.
    uint64_t i = 1;
    for (;; ++i)
    {
        // Tested before the byte is read, so a tag string without a zero byte ends at the stream's
        // end and not beyond it.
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
            // Leaves the position on the refused letter itself, not at the start of the tag
            // string.
            SetPosition(GetPosition() + static_cast<int64_t>(i));
            String message("OSC input stream format error: encountered unsupported type tag : ");
            message << ErrorText::Shown(c);
            KEL_THROW(message, "KelOscInputStream", 211);
        }
    }

    // At the zero byte, i counts the comma and the letters. For ",i" it is 2: one tag, three bytes
    // passed with the zero, and readPaddingZeros(3) takes one more.
    const unsigned long numTags = static_cast<unsigned long>(i - 1);
    SetPosition(GetPosition() + static_cast<int64_t>(i) + 1);
    readPaddingZeros(numTags + 2);
    return std::string_view(start + 1, numTags);
}

OscArgument OscInputStream::ReadArgument(const char& tag)
{
    OscArgument argument;
    readArgumentInto(argument, tag);
    return argument;
}

// 'F' and 'T' consume no bytes, as the tag itself is the value. The cases that return early skip
// the shared kind assignment at the end; 'd' has to, because its value is stored as a float under
// kind 'f'.
void OscInputStream::readArgumentInto(OscArgument& argument, char tag)
{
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
        return;
    case 's': argument.setText(readStringInPlace()); return;
    case 'b': argument.setBlob(ReadBlob()); return;
    default:
    {
        // The accepted tags without an argument kind ('N', 'I', 'r') are named after the text.
        String message("OSC input stream: internal error while reading message argument (type tag '");
        message.Append(tag);
        message << "')";
        KEL_THROW(message, "KelOscInputStream", 240);
    }
    }
    argument.kind = tag;
}

OscMessage OscInputStream::ReadMessage()
{
    OscMessage message(ReadAddressPattern());
    readArgumentsInto(message);
    return message;
}

// The tags stay readable while the arguments move the position on, because the view points into
// the packet. If an argument raises, the message keeps those read so far, and the caller's
// unwinding discards it.
void OscInputStream::readArgumentsInto(OscMessage& message)
{
    const std::string_view tags = readTypeTagsInPlace();
    message.reserveArguments(tags.size());
    for (const char tag : tags)
        readArgumentInto(message.arguments.EmplaceBack(), tag);
}

//==============================================================================
OscBundle OscInputStream::ReadBundle(unsigned long limit)
{
    OscBundle bundle;
    readBundleInto(bundle, limit, 1);
    return bundle;
}

void OscInputStream::readBundleInto(OscBundle& bundle, unsigned long limit, int depth)
{
    // Checked before anything is read, so the recursion through nested elements is bounded
    // whatever the packet holds: level 64 is read, level 65 raises.
    if (depth > maximumBundleDepth)
        KEL_THROW(String("OSC input stream format error: bundles nested too deeply"), "KelOscInputStream", 264);
    // The header is 16 bytes: "#bundle" with its zero byte takes 8 and the time tag 8.
    requireBytes(16, "OSC input stream exhausted while reading bundle", 269);
    if (readStringInPlace() != std::string_view("#bundle"))
        KEL_THROW(String("OSC input stream format error: bundle does not start with string '#bundle'"),
                  "KelOscInputStream", 274);

    bundle.SetTimeTag(ReadTimeTag());
    bundle.elements.Reserve(countElementsAhead(limit));

    // Starts at the header's size, so count and limit are both measured from the start of the
    // bundle.
    unsigned long count = 16;
    while (count < limit && !IsExhausted())
    {
        const int64_t start = GetPosition();
        // Read where it stays: an element that fails is dropped with the bundle being read.
        bundle.elements.EmplaceBack(OscBundle::Element());
        // The reference to the last element stays valid during the call, since nested elements are
        // added to their own bundle's list and not to this one.
        readElementInto(bundle.elements.GetLast(), depth);
        count += static_cast<unsigned long>(GetPosition() - start);
    }
}

// Walks the elements as readBundleInto will, but without moving the position. A counted element
// occupies at least 8 bytes that are present, so a packet cannot cause a reservation out of
// proportion to its own length.
unsigned long OscInputStream::countElementsAhead(unsigned long limit) noexcept
{
    // Only the size fields are read; every check is made when the elements are.
    const auto* const data = reinterpret_cast<const unsigned char*>(GetData());
    const uint64_t end = static_cast<uint64_t>(GetTotalLength());
    uint64_t position = static_cast<uint64_t>(GetPosition());
    uint64_t count = 16;
    unsigned long numElements = 0;
    while (count < limit && position + 4 <= end)
    {
        const int32_t size = BigEndian::Decode<int32_t>(data + position);
        // The first size that is negative, below 4 or past the end stops the count without an
        // error; the real read reports it.
        if (size < 4 || position + 4 + static_cast<uint64_t>(size) > end)
            break;
        position += 4 + static_cast<uint64_t>(size);
        count += 4 + static_cast<uint64_t>(size);
        ++numElements;
    }
    return numElements;
}

// No bundle encloses the element, so a bundle read here is level 1.
OscBundle::Element OscInputStream::ReadElement()
{
    OscBundle::Element element;
    readElementInto(element, 0);
    return element;
}

void OscInputStream::readElementInto(OscBundle::Element& element, int enclosingDepth)
{
    requireBytes(4, "OSC input stream exhausted while reading bundle element size", 299);
    const int32_t size = take<int32_t>();
    // Sizes 0 to 3 are refused here because they would pass the check for remaining bytes.
    if (size >= 0 && size < 4)
        KEL_THROW(String("OSC input stream format error: invalid bundle element size"), "KelOscInputStream", 306);
    // A negative size becomes a size that never remains.
    readElementWithKnownSizeInto(element, static_cast<unsigned long>(static_cast<int64_t>(size)), enclosingDepth);
}

OscBundle::Element OscInputStream::ReadElementWithKnownSize(unsigned long size)
{
    OscBundle::Element element;
    readElementWithKnownSizeInto(element, size, 0);
    return element;
}

void OscInputStream::readElementWithKnownSizeInto(OscBundle::Element& element, unsigned long size,
                                                  int enclosingDepth)
{
    requireBytes(size, "OSC input stream exhausted while reading bundle element content", 317);
    // A size of zero passes the check above but leaves no first byte to choose by.
    if (size == 0 || GetData() == nullptr)
        KEL_THROW(String("OSC input stream: invalid bundle element content"), "KelOscInputStream", 324);

    const int64_t start = GetPosition();
    // The byte is only looked at, not consumed: it belongs to the "#bundle" string or to the
    // address pattern read next.
    switch (GetData()[start])
    {
    case '#':
    {
        OscBundle bundle;
        // Lowering the limit by 4 stops the loop when no more than a size field could be left.
        // With size 36 the limit is 32: after the header, a 20-byte element brings count to 36 and
        // the loop ends.
        readBundleInto(bundle, size >= 4 ? size - 4 : 0, enclosingDepth + 1);
        // The nested reads are held to the end of the stream, not to size, so this comparison
        // catches both content that ran into the next element and bytes left over.
        if (static_cast<unsigned long>(GetPosition() - start) != size)
            KEL_THROW(
                String("OSC input stream format error: wrong element content size encountered while reading bundle"),
                "KelOscInputStream", 376);
        element = OscBundle::Element(std::move(bundle));
        return;
    }
    case '/':
        // The message is placed in the element first and its arguments are then read into it, so
        // the size can be compared only afterwards.
        readArgumentsInto(element.emplaceMessage(ReadAddressPattern()));
        if (static_cast<unsigned long>(GetPosition() - start) != size)
            KEL_THROW(
                String("OSC input stream format error: wrong element content size encountered while reading message"),
                "KelOscInputStream", 390);
        return;
    default: KEL_THROW(String("OSC input stream: invalid bundle element content"), "KelOscInputStream", 343);
    }
}

// Reached only once readPaddingZeros has found a fault, so it just sets the position: the end of
// the stream when bytes are missing, otherwise the first non-zero byte.
void OscInputStream::readPadding(unsigned long padding)
{
    if (remaining() < padding)
    {
        SetPosition(GetTotalLength());
    }
    else
    {
        const char* const p = GetData() + GetPosition();
        unsigned long i = 0;
        while (i < padding && p[i] == 0)
            ++i;
        SetPosition(GetPosition() + static_cast<int64_t>(i));
    }
    KEL_THROW(String("OSC input stream format error: missing padding zeros"), "KelOscInputStream", 357);
}
} // namespace kel
