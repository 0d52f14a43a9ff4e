#include "osc/KelOscPatternCache.h"

#include "common/KelExceptionTranslation.h"

#include <cstring>
#include <string>

namespace kel
{
namespace
{
/** A quick hash of the bytes, eight at a time: only this cache's slots depend on it. */
uint64_t quickHash(std::string_view text) noexcept
{
    uint64_t hash = text.size() * 0x9E3779B97F4A7C15ull;
    const char* p = text.data();
    size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8)
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    if (n > 0)
    {
        // The last eight bytes when there are that many (overlapping the ones hashed already).
        uint64_t word = 0;
        if (text.size() >= 8)
            std::memcpy(&word, text.data() + text.size() - 8, 8);
        else
            std::memcpy(&word, p, n);
        hash = (hash ^ word) * 0xC4CEB9FE1A85EC53ull;
        hash ^= hash >> 29;
    }
    return hash;
}
} // namespace

OscPatternCache& OscPatternCache::ForThisThread()
{
    thread_local OscPatternCache cache;
    return cache;
}

OscAddressPattern OscPatternCache::Get(std::string_view text)
{
    const uint64_t hash = quickHash(text);
    if (slots != nullptr)
    {
        for (unsigned long i = hash & (numSlots - 1); slots[i].used; i = (i + 1) & (numSlots - 1))
            if (holds(slots[i], text, hash))
                return OscAddressPattern(OscAddressData::Ref(slots[i].pattern));
    }

    OscAddressPattern pattern{String(std::string(text))};
    if (slots == nullptr)
        TranslateAllocation([&] { slots.reset(new Slot[numSlots]); }, "KelOscPatternCache", 0);
    if (count == maximumTexts)
    {
        for (unsigned long i = 0; i < numSlots; ++i)
            slots[i] = Slot();
        count = 0;
    }
    unsigned long i = hash & (numSlots - 1);
    while (slots[i].used)
        i = (i + 1) & (numSlots - 1);
    slots[i].hash = hash;
    slots[i].length = text.size();
    slots[i].pattern = pattern.data;
    slots[i].stored = slots[i].pattern->text.GetText().GetChars();
    slots[i].storedLength = slots[i].pattern->text.GetText().GetLength();
    slots[i].used = true;
    ++count;
    return pattern;
}
} // namespace kel
