#pragma once

#include "containers/KelConcurrentReadTable.h"
#include "text/KelHashedString.h"

#include <string_view>

namespace kel
{
/**
    The process-wide pool of interned texts, keyed by their 64-bit hashes.

    The pool only grows: a text, once interned, stays at the same address until the process ends
    (the pool is never destroyed), so references to pooled texts may be kept freely.

    Reading a text takes no lock: each text is published once, complete, and never moved or
    freed. An insert of a new hash takes the exclusive side of kel::SharedTablesLock (callers must
    not hold that lock); an insert of a known hash takes none.
*/
class PooledHashedString
{
public:
    /** The one pool of the process, made on first use. */
    static PooledHashedString& GetGlobalPool();

    /**
        When the hash is new: stores it with a copy of the text and returns its position among the
        pool's hashes in ascending order. When it is known: changes nothing (the first text seen
        for a hash is the one kept) and returns -1. A failure part-way leaves the pool as it was.
        The position costs a pass over the pool; Intern stores without it.
    */
    long long insert(std::string_view text, unsigned long hash);

    /** As insert, without the position: true when the hash was new and is now pooled. */
    bool Intern(std::string_view text, unsigned long hash);

    /** The pooled text of a hash; the empty text when the hash is unknown. Takes no lock. */
    const String& GetText(unsigned long hash) const noexcept;

    PooledHashedString(const PooledHashedString&) = delete;
    PooledHashedString& operator=(const PooledHashedString&) = delete;
    ~PooledHashedString();

private:
    PooledHashedString();

    const HashedString* find(unsigned long hash) const noexcept;
    /** Pools a new hash; with rank, also counts the pooled hashes below it. False when known. */
    bool add(std::string_view text, unsigned long hash, long long* rank);

    ConcurrentReadTable<HashedString> texts;
};
} // namespace kel
