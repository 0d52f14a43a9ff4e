/*
 * Caches tokenised addresses by their text for use by many threads at once. Both subscript
 * operators go through lookUp, which searches the table without a lock and, when the text is new,
 * builds its entry, takes the exclusive lock and searches again before inserting. Clear only marks
 * entries as absent, so lookUp and GetKeys test that mark as well.
 */
#include "osc/KelOscAddressMap.h"

#include "common/KelExceptionTranslation.h"
#include "common/KelSharedTablesLock.h"
#include "text/KelHashedString.h"

#include <mutex>
#include <shared_mutex>

namespace kel
{
OscAddressMap& OscAddressMap::GetGlobalSymbols()
{
    static OscAddressMap map;
    return map;
}

OscAddressMap::~OscAddressMap() = default;

const OscAddress& OscAddressMap::operator[](const char* text)
{
    return lookUp(text != nullptr ? std::string_view(text) : std::string_view());
}

const OscAddress& OscAddressMap::operator[](const String& text)
{
    return lookUp(text.GetStdString());
}

OscAddressMap::Entry* OscAddressMap::find(std::string_view text, unsigned long hash) const noexcept
{
    // The hash narrows the search and the key's bytes decide, so two texts with one hash keep
    // separate entries.
    return entries.Find(hash, [text](const Entry& entry) { return std::string_view(entry.key) == text; });
}

const OscAddress& OscAddressMap::lookUp(std::string_view text)
{
    const unsigned long hash = HashedString::HashOf(text);
    Entry* entry = find(text, hash);
    if (entry != nullptr && entry->present.load(std::memory_order_acquire))
        return entry->address;

    // Tokenising interns words in the pool, which may take the same lock itself: build first.
    std::unique_ptr<Entry> built;
    if (entry == nullptr)
    {
        OscAddress address{String(std::string(text))};
        TranslateAllocation([&] { built.reset(new Entry{std::string(text), std::move(address)}); }, "KelOscAddressMap",
                            0);
    }

    // Declared after built, so the lock is let go before an entry that lost the race is destroyed.
    std::unique_lock<std::shared_mutex> writing(SharedTablesLock::Get());
    // Another thread may have entered the same text meanwhile: its entry is kept.
    entry = find(text, hash);
    if (entry == nullptr)
    {
        TranslateAllocation(
            [&] {
                // Room comes first: a push_back that threw after Insert would free an entry the
                // table still points to.
                owned.reserve(owned.size() + 1);
                entries.Insert(hash, built.get());
            },
            "KelOscAddressMap", 0);
        entry = built.get();
        owned.push_back(std::move(built));
    }
    entry->present.store(true, std::memory_order_release);
    return entry->address;
}

void OscAddressMap::Clear()
{
    std::unique_lock<std::shared_mutex> writing(SharedTablesLock::Get());
    for (const auto& entry : owned)
        entry->present.store(false, std::memory_order_release);
}

StringArray OscAddressMap::GetKeys() const
{
    std::shared_lock<std::shared_mutex> reading(SharedTablesLock::Get());
    StringArray keys;
    for (const auto& entry : owned)
        if (entry->present.load(std::memory_order_acquire))
            keys.PushBack(String(entry->key));
    return keys;
}
} // namespace kel
