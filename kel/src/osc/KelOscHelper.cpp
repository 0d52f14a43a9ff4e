/*
 * Reads the bytes as one element spanning the whole packet, then hands out its bundle or wraps its
 * lone message in one.
 */
#include "osc/KelOscHelper.h"

#include "osc/KelOscInputStream.h"

#include <utility>

namespace kel
{
OscBundle OscHelper::CreateFromData(const char* data, unsigned long size)
{
    OscInputStream stream(data, size);
    OscBundle::Element element = stream.ReadElementWithKnownSize(size);
    if (element.GetBundle() != nullptr)
        return std::move(*element.GetBundle());
    return OscBundle(std::move(element));
}
} // namespace kel
