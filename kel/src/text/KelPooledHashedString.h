#pragma once

#include "containers/KelSortedVector.h"
#include "containers/KelVector.h"
#include "text/KelHashedString.h"

#include <string_view>

namespace kel
{
/**
    The process-wide pool of interned texts, keyed by their 64-bit hashes.

    Hashes are kept ascending with the text of each at the same index. The pool only grows:
    a text, once interned, stays at the same address until the process ends (the pool is
    never destroyed), so references to pooled texts may be kept freely.

    Every operation takes kel::SharedTablesLock itself (shared for look-ups, exclusive for
    the one insert), so callers must not hold that lock when they call in.
*/
class PooledHashedString
{
public:
    /** The one pool of the process, made on first use. */
    static PooledHashedString& GetGlobalPool();

    /** When the hash is new: stores it and a copy of the text at the hash's sorted position and
        returns that position. When it is known: changes nothing (the first text seen for a hash
        is the one kept) and returns -1. A failure part-way leaves the pool as it was. */
    long long insert(std::string_view text, unsigned long hash);

    /** The pooled text of a hash by binary search; the empty text when the hash is unknown. */
    const String& GetText(unsigned long hash) const;

    PooledHashedString(const PooledHashedString&) = delete;
    PooledHashedString& operator=(const PooledHashedString&) = delete;
    ~PooledHashedString();

private:
    PooledHashedString() = default;

    SortedVector<unsigned long> hashes;
    Vector<HashedString*> texts;
};
} // namespace kel
