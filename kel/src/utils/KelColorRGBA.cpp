#include "utils/KelColorRGBA.h"

namespace kel
{
namespace
{
// The integer part of 255 * channel, in single precision.
unsigned char ChannelByte(float channel) noexcept
{
    const float scaled = 255.0f * channel;
    // Channels outside 0..1 (and NaN) are held to the byte range rather than converted out of range.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<unsigned char>(scaled);
}
} // namespace

String ColorRGBA::ToHtmlCode() const
{
    const unsigned int value = (static_cast<unsigned int>(ChannelByte(a)) << 24) |
                               (static_cast<unsigned int>(ChannelByte(r)) << 16) |
                               (static_cast<unsigned int>(ChannelByte(g)) << 8) | ChannelByte(b);
    return String("0x") << String::Int2Hexa(static_cast<int>(value), false);
}

String ColorRGBA::ToSvg() const
{
    const unsigned char bytes[3] = {ChannelByte(r), ChannelByte(g), ChannelByte(b)};
    return String::ToHexString(bytes, 3, 0);
}
} // namespace kel
