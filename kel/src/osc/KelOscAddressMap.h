#pragma once

#include "containers/KelConcurrentReadTable.h"
#include "osc/KelOscAddress.h"
#include "text/KelStringArray.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kel
{
/**
    The process-wide cache from an address text (all its bytes) to its tokenised address, so
    that each text is tokenised once per process.

    A look-up that finds its text takes no lock and allocates nothing. A new text is tokenised
    outside any lock and inserted under the exclusive side of kel::SharedTablesLock. Entries are
    separate nodes that never move: a reference to one stays valid while others are added.
    Clear empties the cache as its users see it; the entries' memory is kept for the life of the
    process (a reader may be looking at one at that very moment) and a later look-up of the same
    text takes its entry back.
*/
class OscAddressMap
{
public:
    /** The one map of the process, made empty on first use. */
    static OscAddressMap& GetGlobalSymbols();

    /** The entry of exactly this text, built and inserted when it is new (a format error of the
        text propagates and nothing is inserted). A null pointer stands for the empty text. */
    const OscAddress& operator[](const char* text);
    const OscAddress& operator[](const String& text);

    /** Empties the cache: GetKeys is empty and later look-ups enter their texts again. The pooled
        words stay. */
    void Clear();

    /** A copy of every key, in no particular order. */
    StringArray GetKeys() const;

    OscAddressMap(const OscAddressMap&) = delete;
    OscAddressMap& operator=(const OscAddressMap&) = delete;
    ~OscAddressMap();

private:
    OscAddressMap() = default;

    struct Entry
    {
        std::string key;
        OscAddress address;
        // False once cleared, until the text is looked up again.
        std::atomic<bool> present{true};
    };

    const OscAddress& lookUp(std::string_view text);
    Entry* find(std::string_view text, unsigned long hash) const noexcept;

    ConcurrentReadTable<Entry> entries;
    // Owns the entries (writers only).
    std::vector<std::unique_ptr<Entry>> owned;
};
} // namespace kel
