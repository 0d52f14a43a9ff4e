#pragma once

#include "text/KelString.h"
#include "utils/KelColorList.h"
#include "utils/KelColorRGB.h"

namespace kel
{
template <typename T>
class StringMap;

namespace Colors
{
#define KEL_COLOR_CONSTANT(name, red, green, blue) \
    inline constexpr ColorRGB name = ColorRGB::FromBytes(red, green, blue);
KEL_COLOR_LIST(KEL_COLOR_CONSTANT)
#undef KEL_COLOR_CONSTANT

/** The table of colour names (case ignored, quoted names accepted) to packed 0xAARRGGBB values. */
const StringMap<unsigned int>& getColorsNameMap();

/** True when the name is a colour name. Never throws. */
bool IsValid(const String& name);
} // namespace Colors
} // namespace kel
