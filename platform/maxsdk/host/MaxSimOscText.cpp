/*
 * Turns one binary OSC packet into text lines by walking it recursively: bundleText cuts each
 * element into a Reader of its own, and elementText hands that either back to bundleText or to
 * messageText. The Reader is a bounds-checked cursor passed by reference, so each read starts
 * where the last one stopped and the order of calls has to follow the wire layout. Malformed input
 * leaves through std::runtime_error, and the lines gathered until then are lost.
 */
#include "MaxSimOscText.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace maxsim
{
namespace
{
// The outermost bundle counts as level 1, so the 65th level throws. The limit bounds the
// recursion, since a further level costs the sender only 20 bytes: a 16-byte bundle head and a
// 4-byte size.
constexpr int kMaxBundleDepth = 64;

// Without a precision argument std::to_chars writes the fewest digits that read back to the same
// T. A result that looks like an integer then gets a point: 2.0 gives "2" and so "2.", while "0.5"
// and "1e+30" stay as they are.
template <typename T>
std::string shortest(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) // n: inf, nan
        text += '.';
    return text;
}

class Reader
{
public:
    Reader(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

    size_t Remaining() const { return size - position; }
    bool AtEnd() const { return position == size; }

    uint32_t ReadUint32()
    {
        need(4);
        // Each byte is widened before its shift, because a plain uint8_t would become a signed int
        // and a top byte of 0x80 or more would not fit after << 24.
        const uint32_t value = (static_cast<uint32_t>(data[position]) << 24) | (static_cast<uint32_t>(data[position + 1]) << 16)
                               | (static_cast<uint32_t>(data[position + 2]) << 8) | static_cast<uint32_t>(data[position + 3]);
        position += 4;
        return value;
    }

    uint64_t ReadUint64()
    {
        // The high half needs a statement of its own: the operands of | may be evaluated in either
        // order, which could swap the two reads.
        const uint64_t high = ReadUint32();
        return (high << 32) | ReadUint32();
    }

    std::string ReadString()
    {
        const void* end = std::memchr(data + position, 0, Remaining());
        if (end == nullptr)
            throw std::runtime_error("unterminated OSC string");
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data + position));
        std::string text(reinterpret_cast<const char*>(data + position), length);
        // Steps over the terminator and the padding to a multiple of 4: a length of 3 takes 4
        // bytes, a length of 4 takes 8.
        skip(((length + 4) / 4) * 4);
        return text;
    }

    size_t ReadBlob()
    {
        const uint32_t length = ReadUint32();
        // A blob has no terminator, so 5 bytes take 8 and 8 take 8. The caller gets the length
        // without the padding.
        skip(((static_cast<size_t>(length) + 3) / 4) * 4);
        return length;
    }

    // The part borrows the same bytes and ends at its own length, so a bad element cannot read
    // into its neighbour; this reader moves on past it at once.
    Reader Sub(size_t length)
    {
        need(length);
        Reader sub(data + position, length);
        position += length;
        return sub;
    }

    const uint8_t* Here() const { return data + position; }

private:
    void need(size_t count) const
    {
        // Compares with what is left instead of adding count to position, a sum that could wrap
        // for a huge count.
        if (count > Remaining())
            throw std::runtime_error("OSC packet ends too early");
    }

    void skip(size_t count)
    {
        need(count);
        position += count;
    }

    const uint8_t* data;
    size_t size;
    // Never exceeds size, which keeps the subtraction in Remaining from wrapping.
    size_t position = 0;
};

std::string quoteIfNeeded(const std::string& text)
{
    if (!text.empty() && text.find_first_of(" \t\n\"\\") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
    {
        // Only quotes and backslashes are escaped: a"b becomes "a\"b".
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string hex(uint64_t value, int digits)
{
    static const char* const figures = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    // Fills from the right, so leading zeros stay: 0x1f in 8 digits gives "0000001f".
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = figures[value & 15];
    return text;
}

/** The IEEE value stored in these bits (Bits of the same size). */
template <typename Float, typename Bits>
Float fromBits(Bits bits)
{
    static_assert(sizeof(Float) == sizeof(Bits), "a float and its bits have one size");
    Float value;
    // Copying the bytes avoids reading an integer through a float pointer, which the aliasing
    // rules forbid.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string messageText(Reader& reader)
{
    std::string text = reader.ReadString();
    if (text.empty() || text[0] != '/')
        throw std::runtime_error("OSC address does not begin with '/'");
    // An address with no type tag string at all is accepted as a message without arguments.
    if (reader.AtEnd())
        return text;
    const std::string tags = reader.ReadString();
    if (tags.empty() || tags[0] != ',')
        throw std::runtime_error("OSC type tags do not begin with ','");
    for (size_t i = 1; i < tags.size(); ++i)
    {
        text += ' ';
        switch (tags[i])
        {
        case 'i':
            text += std::to_string(static_cast<int32_t>(reader.ReadUint32()));
            break;
        case 'h':
            text += std::to_string(static_cast<int64_t>(reader.ReadUint64()));
            break;
        case 'f':
            text += FloatToText(fromBits<float>(reader.ReadUint32()));
            break;
        case 'd':
            text += FloatToText(fromBits<double>(reader.ReadUint64()));
            break;
        case 's':
        case 'S':
            text += quoteIfNeeded(reader.ReadString());
            break;
        case 'b':
            text += "<blob " + std::to_string(reader.ReadBlob()) + " bytes>";
            break;
        case 'c':
            // The character fills 4 bytes, of which the lowest is kept: 0x00000041 gives A.
            text += quoteIfNeeded(std::string(1, static_cast<char>(reader.ReadUint32())));
            break;
        case 't':
            text += "timetag:" + hex(reader.ReadUint64(), 16);
            break;
        case 'm':
            text += "midi:" + hex(reader.ReadUint32(), 8);
            break;
        case 'r':
            text += "rgba:" + hex(reader.ReadUint32(), 8);
            break;
        case 'T':
            text += "true";
            break;
        case 'F':
            text += "false";
            break;
        case 'N':
            text += "nil";
            break;
        case 'I':
            text += "inf";
            break;
        default:
            throw std::runtime_error(std::string("unknown OSC type tag '") + tags[i] + "'");
        }
    }
    // Leftover bytes mean that the tags and the data disagree.
    if (!reader.AtEnd())
        throw std::runtime_error("bytes after the OSC message's arguments");
    return text;
}

bool isBundle(const Reader& reader)
{
    // Comparing 8 bytes includes the terminator, so an address that merely starts with "#bundle"
    // does not match. Nothing is consumed here; bundleText reads the same bytes again.
    return reader.Remaining() >= 8 && std::memcmp(reader.Here(), "#bundle\0", 8) == 0;
}

void elementText(Reader& reader, int depth, const std::string& indent, std::vector<std::string>& lines);

void bundleText(Reader& reader, int depth, const std::string& indent, std::vector<std::string>& lines)
{
    if (depth > kMaxBundleDepth)
        throw std::runtime_error("OSC bundles nested too deeply");
    reader.ReadString(); // "#bundle"
    reader.ReadUint64(); // time tag
    while (!reader.AtEnd())
    {
        const uint32_t length = reader.ReadUint32();
        // A length of 0 passes this test but still fails later, when ReadString finds no
        // terminator in the empty element.
        if (length % 4 != 0)
            throw std::runtime_error("OSC bundle element size is not a multiple of 4");
        Reader element = reader.Sub(length);
        elementText(element, depth, indent, lines);
    }
}

void elementText(Reader& reader, int depth, const std::string& indent, std::vector<std::string>& lines)
{
    if (isBundle(reader))
    {
        lines.push_back(indent + "#bundle");
        bundleText(reader, depth + 1, indent + "  ", lines);
    }
    else
        lines.push_back(indent + messageText(reader));
}
} // namespace

std::string FloatToText(double value)
{
    return shortest(value);
}

std::string FloatToText(float value)
{
    // Stays in 32 bits on purpose: 0.1f gives "0.1", where a detour through double would give
    // "0.10000000149011612".
    return shortest(value);
}

std::vector<std::string> OscPacketToText(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0 || size % 4 != 0)
        throw std::runtime_error("an OSC packet is a non-empty multiple of 4 bytes");
    std::vector<std::string> lines;
    Reader reader(data, size);
    // The outermost bundle gets no "#bundle" line and no indent, so one without elements returns
    // an empty vector.
    if (isBundle(reader))
        bundleText(reader, 1, "", lines);
    else
        lines.push_back(messageText(reader));
    return lines;
}
} // namespace maxsim
