#pragma once

#include "memory/KelMemoryOutputStream.h"
#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

#include <cstdint>

namespace kel
{
/**
    The writer of OSC 1.0 binary bundles into a growing memory buffer. Each element's size is
    written as a placeholder and patched once the element is written.

    Only the tags 'i', 'f', 's', 'b', 'T' and 'F' are written: an 'h' argument goes out as 'i'
    with its low 32 bits, a 'd' argument as 'f' narrowed. The writer raises nothing: a buffer
    that cannot grow, an unknown kind, an empty element or a size beyond 32 bits makes the
    operation return false, and the bytes written so far stay.
*/
class OscOutputStream final : public MemoryOutputStream
{
public:
    /** Its users make it with 256 bytes of room. */
    explicit OscOutputStream(uint64_t initialSize = 256) : MemoryOutputStream(initialSize) {}

    bool WriteBundle(const OscBundle& bundle) noexcept;
    bool WriteBundleElement(const OscBundle::Element& element) noexcept;
    bool WriteMessage(const OscMessage& message) noexcept;
    bool WriteArgument(const OscArgument& argument) noexcept;

private:
    bool writeBundle(const OscBundle& bundle);
    bool writeBundleElement(const OscBundle::Element& element);
    bool writeMessage(const OscMessage& message);
    bool writeArgument(const OscArgument& argument);
    /** The bytes up to the first zero byte, one zero byte, then zeros up to a multiple of four. */
    bool writeOscString(const char* text);

    template <typename Fn>
    static bool guarded(Fn&& fn) noexcept
    {
        try
        {
            return fn();
        }
        catch (...)
        {
            return false;
        }
    }
};
} // namespace kel
