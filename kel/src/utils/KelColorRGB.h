#pragma once

namespace kel
{
/** A colour as three single-precision channels from 0 to 1. */
struct ColorRGB
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    /** The colour of three channel bytes, each divided by 255 in single precision. */
    static constexpr ColorRGB FromBytes(unsigned int red, unsigned int green, unsigned int blue) noexcept
    {
        return ColorRGB{static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                        static_cast<float>(blue) / 255.0f};
    }
};
} // namespace kel
