#include "osc/KelOscAddressMap.h"

#include "common/KelSharedTablesLock.h"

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

const OscAddress& OscAddressMap::lookUp(std::string_view text)
{
    {
        std::shared_lock<std::shared_mutex> lock(SharedTablesLock::Get());
        const auto found = entries.find(text);
        if (found != entries.end())
            return found->second->address;
    }

    // Tokenising interns words in the pool, which takes the same lock itself: build first.
    std::string key(text);
    OscAddress address{String(key)};
    auto entry = std::unique_ptr<Entry>(new Entry{std::move(key), std::move(address)});

    std::unique_lock<std::shared_mutex> lock(SharedTablesLock::Get());
    // When another thread inserted the same text meanwhile, its entry is kept.
    const auto inserted = entries.try_emplace(std::string_view(entry->key), std::move(entry));
    return inserted.first->second->address;
}

void OscAddressMap::Clear()
{
    std::unique_lock<std::shared_mutex> lock(SharedTablesLock::Get());
    entries.clear();
}

StringArray OscAddressMap::GetKeys() const
{
    std::shared_lock<std::shared_mutex> lock(SharedTablesLock::Get());
    StringArray keys;
    for (const auto& entry : entries)
        keys.PushBack(String(entry.second->key));
    return keys;
}
} // namespace kel
