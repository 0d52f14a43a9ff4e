#pragma once

#include "text/KelString.h"

#include <string_view>

namespace kel
{
/**
    A text with its 64-bit hash (the standard library's string hash over the bytes).

    The hash always equals the hash of the text up to its first NUL byte, except for the
    form that takes a precomputed hash. Hash values are only compared within one process;
    they are never stored or sent.
*/
class HashedString
{
public:
    /** The empty text with the hash of the empty text. */
    HashedString();
    /** A copy of the bytes with the caller's hash, stored unchanged. */
    HashedString(std::string_view text, unsigned long hash);

    /** Inserts the prefix in front of the text and recomputes the hash. */
    void Prepend(const String& prefix);

    /** Takes a copy of the text and its hash only when that hash differs from the stored one;
        with an equal hash nothing changes (the stored bytes stay). */
    HashedString& operator=(const String& text);
    /** As above, taking over the text's bytes instead of copying them. */
    HashedString& operator=(String&& text) noexcept;
    /** As above, copying the bytes into the room the stored text already has. */
    HashedString& operator=(std::string_view bytes);

    /** The empty text and its hash; the stored text keeps its room. */
    void Clear() noexcept;

    const String& GetText() const noexcept { return text; }
    unsigned long GetHash() const noexcept { return hash; }

    /** The hash of exactly these bytes. */
    static unsigned long HashOf(std::string_view bytes) noexcept;
    /** The hash of the text up to its first NUL byte. */
    static unsigned long HashOf(const String& text) noexcept;

private:
    static unsigned long emptyHash() noexcept;

    String text;
    unsigned long hash;
};
} // namespace kel
