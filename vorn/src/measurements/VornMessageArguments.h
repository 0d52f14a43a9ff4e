#pragma once

#include "osc/KelOscMessage.h"

#include <cstdint>

namespace Vorn
{
/**
    The argument rules of the measurement library's message rows: exactly one argument of the
    kind, and its value.
*/
namespace MessageArguments
{
/** One number of any kind ('i', 'h', 'f' or 'd'). */
inline bool IsNumber(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("n", true);
}

/** One non-negative whole number: an integer >= 0, or a float or double holding one. */
inline bool IsCount(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("u", true);
}

/** One string. */
inline bool IsText(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("s", true);
}

/** One 'T', 'F' or number. */
inline bool IsSwitch(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("b", true);
}

inline double Number(const kel::OscMessage& m) noexcept
{
    return m.GetArgument(0).GetDoubleValue();
}

/** The low 32 bits of the count. */
inline uint32_t Count(const kel::OscMessage& m) noexcept
{
    return m.GetArgument(0).GetUnsignedIntValue();
}

inline const kel::String& Text(const kel::OscMessage& m) noexcept
{
    return m.GetArgument(0).GetStringValue();
}

/** 'T' true, 'F' false; integers when not 0; floats and doubles (narrowed) when >= 1. */
inline bool Switch(const kel::OscMessage& m) noexcept
{
    return m.GetArgument(0).GetBooleanValue();
}
} // namespace MessageArguments
} // namespace Vorn
