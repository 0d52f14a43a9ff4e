/*
 * Keeps a list of words as hashes and turns them back into text through the global pool. The
 * static splitters all end in split, which hands each piece to PushBack; that pools the text and
 * then appends the hash. Removing or joining words edits the hash list alone and leaves the pool
 * as it is.
 */
#include "text/KelPooledHashedStringArray.h"

#include "common/KelExceptionTranslation.h"
#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"

#include <cstddef>
#include <utility>

namespace kel
{
PooledHashedStringArray PooledHashedStringArray::split(std::string_view bytes, size_t start, char separator,
                                                       bool keepEmpty)
{
    PooledHashedStringArray result;
    if (bytes.empty())
        return result;

    // Words are short: a plain scan finds each separator sooner than a call would.
    const char* const text = bytes.data();
    const size_t size = bytes.size();
    for (;;)
    {
        // After a trailing separator start equals size, so the scan ends at once and substr(start)
        // is a valid empty piece. For "/a//b/" with start 1 and keepEmpty false, the pieces are
        // "a", an empty one that is dropped, "b" and a final empty word.
        size_t found = start;
        while (found < size && text[found] != separator)
            ++found;
        if (found == size)
        {
            // The last piece is a word even when empty (a text ending with the separator).
            result.PushBack(bytes.substr(start));
            return result;
        }
        if (keepEmpty || found > start)
            result.PushBack(bytes.substr(start, found - start));
        start = found + 1;
    }
}

void PooledHashedStringArray::PushBack(std::string_view text)
{
    const unsigned long hash = HashedString::HashOf(text);
    // The text is pooled before its hash is stored, so no hash in the list lacks a text. If append
    // then fails, the pool keeps the text and the list is unchanged.
    PooledHashedString::GetGlobalPool().Intern(text, hash);
    append(hash);
}

void PooledHashedStringArray::append(unsigned long hash)
{
    // A failure to grow is reported as the library's vector reports its own.
    if (hashes.Size() == hashes.Capacity())
        TranslateAppend([&] { hashes.Reserve(2 * hashes.Capacity()); }, "KelVectorImplementation", 1579, 1583, 1587);
    hashes.EmplaceBack(hash);
}

void PooledHashedStringArray::PushFront(const PooledHashedStringArray& other)
{
    if (other.IsEmpty())
        return;
    // Joining into a separate list leaves this array untouched if the reservation fails, and lets
    // other be this same array, since both are read before the assignment.
    Hashes joined;
    TranslateAllocation([&] { joined.Reserve(other.Size() + Size()); }, "KelPooledHashedStringArray", 0);
    for (unsigned long hash : other.hashes)
        joined.EmplaceBack(hash);
    for (unsigned long hash : hashes)
        joined.EmplaceBack(hash);
    hashes = std::move(joined);
}

const String& PooledHashedStringArray::operator[](unsigned long index) const
{
    return PooledHashedString::GetGlobalPool().GetText(hashes[index]);
}

const String& PooledHashedStringArray::GetLastElement() const
{
    if (hashes.IsEmpty())
        return String::Empty();
    return PooledHashedString::GetGlobalPool().GetText(hashes[hashes.Size() - 1]);
}

bool PooledHashedStringArray::RemoveLastElement() noexcept
{
    if (hashes.IsEmpty())
        return false;
    hashes.ShrinkTo(hashes.Size() - 1);
    return true;
}

bool PooledHashedStringArray::Remove(unsigned long index) noexcept
{
    if (index >= hashes.Size())
        return false;
    // Closes the gap from front to back, so each hash is copied before it is overwritten and the
    // order of the words is kept.
    for (unsigned long i = index; i + 1 < hashes.Size(); ++i)
        hashes[i] = hashes[i + 1];
    hashes.ShrinkTo(hashes.Size() - 1);
    return true;
}

void PooledHashedStringArray::RemoveFirst(unsigned long count) noexcept
{
    const unsigned long size = hashes.Size();
    // Besides emptying the list, this test keeps size - count below from wrapping round in
    // unsigned arithmetic.
    if (count >= size)
    {
        hashes.Clear();
        return;
    }
    // Moves the kept tail down: with four words and a count of 2, the hashes at 2 and 3 go to 0
    // and 1.
    for (unsigned long i = count; i < size; ++i)
        hashes[i - count] = hashes[i];
    hashes.ShrinkTo(size - count);
}

PooledHashedStringArray PooledHashedStringArray::TokeniseOsc(const String& address)
{
    return TokeniseOsc(std::string_view(address.GetStdString()));
}

PooledHashedStringArray PooledHashedStringArray::TokeniseOsc(std::string_view address)
{
    // The first byte is skipped whatever it is; empty middle pieces ("//") vanish.
    return split(address, 1, '/', false);
}

PooledHashedStringArray PooledHashedStringArray::SplitString(const String& text, char separator, bool keepEmpty)
{
    return split(text.GetStdString(), 0, separator, keepEmpty);
}
} // namespace kel
