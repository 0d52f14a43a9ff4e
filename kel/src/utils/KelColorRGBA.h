#pragma once

#include "text/KelString.h"
#include "utils/KelColorRGB.h"

namespace kel
{
/** A colour with opacity, four single-precision channels from 0 to 1. */
struct ColorRGBA
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr ColorRGBA() noexcept = default;
    constexpr ColorRGBA(float red, float green, float blue, float alpha) noexcept
        : r(red), g(green), b(blue), a(alpha)
    {
    }

    /** Red, green and blue of the colour; opaque. */
    constexpr ColorRGBA(const ColorRGB& color) noexcept : r(color.r), g(color.g), b(color.b), a(1.0f) {}

    /** "0x" and the number AARRGGBB in lower-case hexadecimal without leading zeros. */
    String ToHtmlCode() const;

    /** The six lower-case hexadecimal digits RRGGBB of an SVG colour, whatever the opacity. */
    String ToSvg() const;
};
} // namespace kel
