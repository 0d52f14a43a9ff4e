#include "text/KelPooledHashedStringArray.h"

#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"

#include <string>

namespace kel
{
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
    PooledHashedStringArray result;
    const std::string_view text(address.GetStdString());
    if (text.empty())
        return result;

    size_t position = 1;
    for (;;)
    {
        const size_t found = text.find('/', position);
        if (found == std::string_view::npos)
        {
            // The rest is the last word; an address ending with '/' gives one empty word.
            result.PushBack(text.substr(position));
            return result;
        }
        if (found > position)
            result.PushBack(text.substr(position, found - position));
        position = found + 1;
    }
}

PooledHashedStringArray PooledHashedStringArray::SplitString(const String& text, char separator, bool keepEmpty)
{
    PooledHashedStringArray result;
    const std::string_view bytes(text.GetStdString());
    if (bytes.empty())
        return result;

    size_t start = 0;
    for (;;)
    {
        const size_t found = bytes.find(separator, start);
        if (found == std::string_view::npos)
        {
            // The last piece is a word even when empty.
            result.PushBack(bytes.substr(start));
            return result;
        }
        if (keepEmpty || found > start)
            result.PushBack(bytes.substr(start, found - start));
        start = found + 1;
    }
}
} // namespace kel
