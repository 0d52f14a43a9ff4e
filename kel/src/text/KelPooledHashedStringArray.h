#pragma once

#include "containers/KelSmallVector.h"
#include "text/KelString.h"

#include <string_view>

namespace kel
{
/**
    A list of words held as 64-bit hashes; each word's text is interned in the process-wide
    pool (kel::PooledHashedString) when it is added, so every hash can be turned back into
    its text. Copies copy the hashes only. The hashes of the first words are held inside the
    array: most OSC addresses cost no allocation of their own for their words.
*/
class PooledHashedStringArray
{
public:
    static constexpr unsigned long numWordsInside = 8;
    using Hashes = SmallVector<unsigned long, numWordsInside>;

    /** Interns the bytes of the text and appends their hash. */
    void PushBack(std::string_view text);
    /** Inserts all of other's hashes in front, in other's order. */
    void PushFront(const PooledHashedStringArray& other);

    /** The pooled text of the word at index (index must be below Size()); valid until the
        process ends. */
    const String& operator[](unsigned long index) const;
    /** The pooled text of the last word; the empty text when there is none. */
    const String& GetLastElement() const;

    /** Removes every word (the pool keeps the texts). */
    void Clear() noexcept { hashes.Clear(); }
    /** False when the array is empty. */
    bool RemoveLastElement() noexcept;
    /** False when index is not below Size(). */
    bool Remove(unsigned long index) noexcept;
    /** Removes the first count words (all when there are fewer). */
    void RemoveFirst(unsigned long count) noexcept;

    unsigned long Size() const noexcept { return hashes.Size(); }
    bool IsEmpty() const noexcept { return hashes.IsEmpty(); }
    const Hashes& GetHashes() const noexcept { return hashes; }

    /** The words of an OSC address: the first byte is skipped whatever it is, the rest is cut at
        every '/', empty middle pieces vanish and a trailing '/' gives one final empty word. */
    static PooledHashedStringArray TokeniseOsc(const String& address);
    static PooledHashedStringArray TokeniseOsc(std::string_view address);
    /** The pieces between occurrences of the separator byte. Without keepEmpty, empty pieces are
        dropped except a last one. The empty text gives no words. */
    static PooledHashedStringArray SplitString(const String& text, char separator, bool keepEmpty);

private:
    /** The words between separators from byte start on; a final empty word is kept. */
    static PooledHashedStringArray split(std::string_view bytes, size_t start, char separator, bool keepEmpty);

    /** Appends a hash (growing the room, translating a failure, when full). */
    void append(unsigned long hash);

    Hashes hashes;
};
} // namespace kel
