#pragma once

#include "text/KelHashedString.h"
#include "text/KelPooledHashedStringArray.h"
#include "text/KelString.h"

namespace kel
{
/**
    An OSC address without wildcards: its words ("components"), each held as the hash of its
    text interned in the process-wide pool, and the whole text with its own hash.

    Addresses are compared by hashes only. The stored text is the text as given less one
    trailing '/', so '/a/b/' and '/a/b' have equal text hashes while the first has a third,
    empty component. "/" and "" both have no components.
*/
class OscAddress
{
public:
    /** Throws kel::Exception when a component holds a character outside the printable ASCII
        range or one of space, '#', '*', ',', '/', '?', '[', ']', '{', '}'. */
    OscAddress(const String& text);
    OscAddress(const char* text);

    OscAddress(const OscAddress&) = default;
    OscAddress& operator=(const OscAddress&) = default;
    /** The source is left as the empty address. */
    OscAddress(OscAddress&& other) noexcept;
    OscAddress& operator=(OscAddress&& other) noexcept;
    ~OscAddress() = default;

    const PooledHashedStringArray& GetComponents() const noexcept { return components; }
    unsigned long GetNumComponents() const noexcept { return components.Size(); }
    /** The hash of the component at index (index must be below GetNumComponents()). */
    unsigned long GetComponentHash(unsigned long index) const noexcept { return components.GetHashes()[index]; }
    const String& GetText() const noexcept { return text.GetText(); }
    unsigned long GetTextHash() const noexcept { return text.GetHash(); }

    /** The format error of a refused character, shared with address patterns. */
    [[noreturn]] static void ThrowCharacterError(unsigned int refused, const String& text);

private:
    void tokeniseAddress(const String& address);

    PooledHashedStringArray components;
    HashedString text;
};
} // namespace kel
