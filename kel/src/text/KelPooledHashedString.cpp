#include "text/KelPooledHashedString.h"

#include "common/KelExceptionTranslation.h"
#include "common/KelSharedTablesLock.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <functional>
#include <mutex>
#include <shared_mutex>

namespace kel
{
// A balanced tree that counts its nodes: the rank of a hash in O(log n), without moving others.
struct PooledHashedString::Order
{
    __gnu_pbds::tree<unsigned long, __gnu_pbds::null_type, std::less<unsigned long>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>
        hashes;
};

PooledHashedString& PooledHashedString::GetGlobalPool()
{
    // Never destroyed: pooled texts stay valid for code that runs during static destruction
    // and for threads that outlive main.
    static auto* pool = new PooledHashedString();
    return *pool;
}

PooledHashedString::PooledHashedString() : order(std::make_unique<Order>()) {}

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
    if (find(hash) != nullptr)
        return -1;

    std::unique_lock<std::shared_mutex> writing(SharedTablesLock::Get());
    // Another thread may have pooled the hash meanwhile.
    if (find(hash) != nullptr)
        return -1;

    TranslateAllocation(
        [&] {
            auto pooled = std::make_unique<HashedString>(text, hash);
            order->hashes.insert(hash);
            try
            {
                texts.Insert(hash, pooled.get());
            }
            catch (...)
            {
                order->hashes.erase(hash);
                throw;
            }
            pooled.release();
        },
        "KelPooledHashedString", 0);
    return static_cast<long long>(order->hashes.order_of_key(hash));
}

const String& PooledHashedString::GetText(unsigned long hash) const noexcept
{
    const HashedString* pooled = find(hash);
    return pooled != nullptr ? pooled->GetText() : String::Empty();
}
} // namespace kel
