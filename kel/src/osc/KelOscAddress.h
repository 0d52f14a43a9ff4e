#pragma once

#include "osc/KelOscAddressData.h"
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
    empty component. "/" and "" both have no components. Copies share the tokenised form.
*/
class OscAddress
{
public:
    /** Throws kel::Exception when a component holds a byte outside the printable ASCII range or
        one of space, '#', '*', ',', '/', '?', '[', ']', '{', '}'. */
    OscAddress(const String& text);
    OscAddress(const char* text);

    OscAddress(const OscAddress&) noexcept = default;
    OscAddress& operator=(const OscAddress&) noexcept = default;
    /** The source is left as the empty address. */
    OscAddress(OscAddress&& other) noexcept = default;
    OscAddress& operator=(OscAddress&& other) noexcept = default;
    ~OscAddress() = default;

    const PooledHashedStringArray& GetComponents() const noexcept { return data->words; }
    unsigned long GetNumComponents() const noexcept { return data->words.Size(); }
    /** The hash of the component at index (index must be below GetNumComponents()). */
    unsigned long GetComponentHash(unsigned long index) const noexcept { return data->words.GetHashes()[index]; }
    const String& GetText() const noexcept { return data->text.GetText(); }
    unsigned long GetTextHash() const noexcept { return data->text.GetHash(); }

    /**
        The format error of a refused character, shared with address patterns. A byte outside the
        printable ASCII range is shown as \xhh, so the message is never cut short.
    */
    [[noreturn]] static void ThrowCharacterError(unsigned int refused, const String& text);

private:
    friend class OscAddressPattern;

    void tokeniseAddress(const String& address);

    OscAddressData::Ref data;
};
} // namespace kel
