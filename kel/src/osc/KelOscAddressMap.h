#pragma once

#include "osc/KelOscAddress.h"
#include "text/KelStringArray.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kel
{
/**
    The process-wide cache from an address text (all its bytes) to its tokenised address, so
    that each text is tokenised once per process.

    Guarded by kel::SharedTablesLock: a look-up that finds its text takes the shared side and
    allocates nothing; a new text is tokenised outside the lock and inserted under the
    exclusive side. Entries are separate nodes: a reference to one stays valid while others are
    added, until Clear.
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

    /** Destroys every entry; references to entries become invalid. The pooled words stay. */
    void Clear();

    /** A copy of every key, in no particular order. */
    StringArray GetKeys() const;

    OscAddressMap(const OscAddressMap&) = delete;
    OscAddressMap& operator=(const OscAddressMap&) = delete;
    ~OscAddressMap();

private:
    OscAddressMap() = default;

    const OscAddress& lookUp(std::string_view text);

    struct Entry
    {
        std::string key;
        OscAddress address;
    };

    // Keys view the text of their own entry.
    std::unordered_map<std::string_view, std::unique_ptr<Entry>> entries;
};
} // namespace kel
