#include "utils/KelColorRGBA.h"

#include <cstdio>

namespace kel
{
namespace
{
// The integer part of 255 * channel, in single precision.
unsigned int ChannelByte(float channel) noexcept
{
    const float scaled = 255.0f * channel;
    // Channels outside 0..1 (and NaN) are held to the byte range rather than converted out of range.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<unsigned int>(scaled);
}
} // namespace

String ColorRGBA::ToHtmlCode() const
{
    const unsigned int value = (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return String(text);
}

String ColorRGBA::ToSvg() const
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02x%02x%02x", ChannelByte(r), ChannelByte(g), ChannelByte(b));
    return String(text);
}
} // namespace kel
