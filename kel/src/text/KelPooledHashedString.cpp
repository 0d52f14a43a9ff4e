#include "text/KelPooledHashedString.h"

#include "common/KelSharedTablesLock.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace kel
{
PooledHashedString& PooledHashedString::GetGlobalPool()
{
    // Never destroyed: pooled texts stay valid for code that runs during static destruction
    // and for threads that outlive main.
    static auto* pool = new PooledHashedString();
    return *pool;
}

PooledHashedString::~PooledHashedString()
{
    for (HashedString* text : texts)
        delete text;
}

long long PooledHashedString::insert(std::string_view text, unsigned long hash)
{
    std::shared_mutex& lock = SharedTablesLock::Get();
    {
        std::shared_lock<std::shared_mutex> reading(lock);
        if (hashes.IndexOf(hash) >= 0)
            return -1;
    }
    std::unique_lock<std::shared_mutex> writing(lock);
    // -1 also when another thread pooled the hash meanwhile.
    const long long index = hashes.Insert(hash);
    if (index < 0)
        return -1;
    try
    {
        auto pooled = std::make_unique<HashedString>(text, hash);
        texts.Insert(static_cast<unsigned long>(index), pooled.get());
        pooled.release();
    }
    catch (...)
    {
        // Keep hashes and texts in step: the text at index i belongs to the hash at index i.
        hashes.RemoveAt(index);
        throw;
    }
    return index;
}

const String& PooledHashedString::GetText(unsigned long hash) const
{
    std::shared_lock<std::shared_mutex> reading(SharedTablesLock::Get());
    const long long index = hashes.IndexOf(hash);
    if (index < 0)
        return String::Empty();
    return texts[static_cast<unsigned long>(index)]->GetText();
}
} // namespace kel
