#include "text/KelPooledHashedStringArray.h"

#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"

#include <cstddef>

namespace kel
{
PooledHashedStringArray PooledHashedStringArray::split(std::string_view bytes, size_t start, char separator,
                                                       bool keepEmpty)
{
    PooledHashedStringArray result;
    if (bytes.empty())
        return result;

    // At most one word per separator after start, plus the last one: one allocation.
    size_t numSeparators = 0;
    for (size_t i = start; i < bytes.size(); ++i)
        numSeparators += bytes[i] == separator;
    result.hashes.Reserve(numSeparators + 1);

    for (;;)
    {
        const size_t found = bytes.find(separator, start);
        if (found == std::string_view::npos)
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
    PooledHashedString::GetGlobalPool().insert(text, hash);
    hashes.PushBack(hash);
}

void PooledHashedStringArray::PushFront(const PooledHashedStringArray& other)
{
    if (other.IsEmpty())
        return;
    Vector<unsigned long> joined;
    joined.Reserve(other.Size() + Size());
    for (unsigned long hash : other.hashes)
        joined.PushBack(hash);
    for (unsigned long hash : hashes)
        joined.PushBack(hash);
    hashes.SwapWith(joined);
}

const String& PooledHashedStringArray::operator[](unsigned long index) const
{
    return PooledHashedString::GetGlobalPool().GetText(hashes[index]);
}

const String& PooledHashedStringArray::GetLastElement() const
{
    if (hashes.IsEmpty())
        return String::Empty();
    return PooledHashedString::GetGlobalPool().GetText(hashes.GetLast());
}

bool PooledHashedStringArray::RemoveLastElement() noexcept
{
    if (hashes.IsEmpty())
        return false;
    hashes.GetItems().pop_back();
    return true;
}

bool PooledHashedStringArray::Remove(unsigned long index) noexcept
{
    if (index >= hashes.Size())
        return false;
    hashes.RemoveAt(static_cast<long long>(index));
    return true;
}

PooledHashedStringArray PooledHashedStringArray::TokeniseOsc(const String& address)
{
    // The first byte is skipped whatever it is; empty middle pieces ("//") vanish.
    return split(address.GetStdString(), 1, '/', false);
}

PooledHashedStringArray PooledHashedStringArray::SplitString(const String& text, char separator, bool keepEmpty)
{
    return split(text.GetStdString(), 0, separator, keepEmpty);
}
} // namespace kel
