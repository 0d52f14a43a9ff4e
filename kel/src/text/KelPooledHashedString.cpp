/*
 * Interns texts in one process-wide table keyed by hash. Both insert and Intern go through add,
 * which looks the hash up without a lock and looks again under the exclusive lock before it
 * publishes a new entry. Readers go through find and take no lock, so an entry has to be complete
 * before it enters the table.
 */
#include "text/KelPooledHashedString.h"

#include "common/KelExceptionTranslation.h"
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

PooledHashedString::PooledHashedString() = default;

PooledHashedString::~PooledHashedString()
{
    texts.ForEach([](HashedString& text) { delete &text; });
}

const HashedString* PooledHashedString::find(unsigned long hash) const noexcept
{
    // Texts are identified by their hash alone.
    return texts.Find(hash, [](const HashedString&) { return true; });
}

long long PooledHashedString::insert(std::string_view text, unsigned long hash)
{
    long long rank = -1;
    return add(text, hash, &rank) ? rank : -1;
}

bool PooledHashedString::Intern(std::string_view text, unsigned long hash)
{
    return add(text, hash, nullptr);
}

bool PooledHashedString::add(std::string_view text, unsigned long hash, long long* rank)
{
    // A hash that is already pooled leaves here, so repeated words never wait for the lock.
    if (find(hash) != nullptr)
        return false;

    std::unique_lock<std::shared_mutex> writing(SharedTablesLock::Get());
    // Another thread may have pooled the hash meanwhile.
    if (find(hash) != nullptr)
        return false;

    TranslateAllocation(
        [&] {
            // The unique_ptr owns the entry until Insert has returned: if Insert throws, the entry
            // is freed, and a release before it would leak.
            auto pooled = std::make_unique<HashedString>(text, hash);
            texts.Insert(hash, pooled.get());
            pooled.release();
        },
        "KelPooledHashedString", 0);
    if (rank != nullptr)
    {
        *rank = 0;
        // The lock is still held, so no other add changes the count. With 10 and 30 pooled, adding
        // 20 gives rank 1; the new hash is not below itself.
        texts.ForEach([&](const HashedString& pooled) {
            if (pooled.GetHash() < hash)
                ++*rank;
        });
    }
    return true;
}

const String& PooledHashedString::GetText(unsigned long hash) const noexcept
{
    const HashedString* pooled = find(hash);
    return pooled != nullptr ? pooled->GetText() : String::Empty();
}
} // namespace kel
