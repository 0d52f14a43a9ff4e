/*
 * Keeps a text and its hash in step. Each assignment hashes the new bytes first and replaces text
 * and hash together only if the hash differs, which spares the copy when the same text is assigned
 * again.
 */
#include "text/KelHashedString.h"

#include <functional>
#include <utility>

namespace kel
{
HashedString::HashedString() : hash(emptyHash())
{
}

unsigned long HashedString::emptyHash() noexcept
{
    // Computed on the first call, then reused by the default constructor and Clear.
    static const unsigned long hashOfEmptyText = HashOf(std::string_view());
    return hashOfEmptyText;
}

HashedString::HashedString(std::string_view bytes, unsigned long precomputedHash)
    : text(std::string(bytes)), hash(precomputedHash)
{
}

void HashedString::Prepend(const String& prefix)
{
    text.Prepend(prefix);
    // The standard hash cannot be extended at the front, so the whole new text is hashed, after
    // the insertion.
    hash = HashOf(text);
}

HashedString& HashedString::operator=(const String& newText)
{
    const unsigned long newHash = HashOf(newText);
    if (newHash != hash)
    {
        text = newText;
        hash = newHash;
    }
    return *this;
}

HashedString& HashedString::operator=(String&& newText) noexcept
{
    const unsigned long newHash = HashOf(newText);
    // With an equal hash the argument is not moved from and keeps its bytes.
    if (newHash != hash)
    {
        text = std::move(newText);
        hash = newHash;
    }
    return *this;
}

HashedString& HashedString::operator=(std::string_view bytes)
{
    // As for a String, the hash covers the bytes up to the first NUL.
    const unsigned long newHash = HashOf(bytes.substr(0, bytes.find('\0')));
    if (newHash != hash)
    {
        // Stores the bytes after a NUL too: "ab\0c" keeps four bytes, while its hash covers "ab".
        text.GetStdString().assign(bytes.data(), bytes.size());
        hash = newHash;
    }
    return *this;
}

void HashedString::Clear() noexcept
{
    text.Clear();
    hash = emptyHash();
}

unsigned long HashedString::HashOf(std::string_view bytes) noexcept
{
    return std::hash<std::string_view>()(bytes);
}

unsigned long HashedString::HashOf(const String& text) noexcept
{
    // A view built from a bare pointer ends at the first NUL, which gives the same hash as the cut
    // in the string_view assignment.
    return HashOf(std::string_view(text.GetChars()));
}
} // namespace kel
