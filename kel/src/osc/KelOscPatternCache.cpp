/*
 * Finds the tokenised form of a pattern text through an open-addressing hash table whose slots
 * number the entries of a vector. A look-up tries the entry at next, then probes the slots, and on
 * a miss tokenises the text and hands the free slot it stopped at to keep. There a full cache is
 * emptied first, its forms moving to the spares, then the table grows if needed, then room is
 * made, and only then is the new entry added.
 */
#include "osc/KelOscPatternCache.h"

#include "common/KelExceptionTranslation.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kel
{
namespace
{
/** A quick hash of the bytes, eight at a time: only this cache's slots depend on it. */
uint64_t quickHash(std::string_view text) noexcept
{
    // Seeding with the length sets apart short texts whose zero-filled word is the same, such as
    // "a" and "a" followed by a zero byte.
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
        // For 11 bytes the loop hashed bytes 0 to 7 and this word takes 3 to 10.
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

bool OscPatternCache::holds(const Entry& entry, std::string_view text, uint64_t hash) const noexcept
{
    // Different texts can share a hash, so the bytes decide; equal lengths keep memcmp inside both
    // texts.
    return entry.hash == hash && entry.length == text.size()
           && std::memcmp(texts.data() + entry.start, text.data(), text.size()) == 0;
}

OscAddressPattern OscPatternCache::lookUp(std::string_view text, uint64_t hash)
{
    if (next < entries.size() && holds(entries[next], text, hash))
        return OscAddressPattern(OscAddressData::Ref(entries[next++].pattern));

    const uint16_t tag = tagOf(hash);
    // Before the first table numSlots - 1 wraps round, so i means nothing until the loop has
    // tested numSlots.
    unsigned long i = hash & (numSlots - 1);
    // The probe ends at a free slot because keep leaves at least half of them free.
    for (; numSlots != 0 && slots[i].entry != 0; i = (i + 1) & (numSlots - 1))
        if (slots[i].tag == tag && holds(entries[slots[i].entry - 1], text, hash))
        {
            next = slots[i].entry;
            return OscAddressPattern(OscAddressData::Ref(entries[next - 1].pattern));
        }

    return tokeniseAndKeep(text, hash, numSlots != 0 ? &slots[i] : nullptr);
}

OscAddressPattern OscPatternCache::Get(std::string_view text)
{
    if (text.size() > maximumTextBytes)
        return OscAddressPattern{String(CharPointer_UTF8(text.data()), text.size())};
    return lookUp(text, quickHash(text));
}

OscAddressPattern OscPatternCache::get(std::string_view text, uint64_t hash)
{
    return lookUp(text, hash);
}

OscAddressPattern OscPatternCache::tokeniseAndKeep(std::string_view text, uint64_t hash, Slot* freeSlot)
{
    // Tokenising leaves the table alone, so freeSlot is still right when keep gets it.
    OscAddressPattern pattern = tokenise(text);
    keep(text, hash, pattern, freeSlot);
    return pattern;
}

OscAddressPattern OscPatternCache::tokenise(std::string_view text)
{
    while (nextSpare < spares.size())
    {
        OscAddressData::Ref spare = std::move(spares[nextSpare++]);
        if (spare.HoldsUnshared())
            return OscAddressPattern(text, std::move(spare));
    }
    return OscAddressPattern{String(CharPointer_UTF8(text.data()), text.size())};
}

void OscPatternCache::keep(std::string_view text, uint64_t hash, const OscAddressPattern& pattern, Slot* freeSlot)
{
    const OscAddressData& form = *pattern.data;
    const size_t bytes = text.size() + form.text.GetText().GetStdString().capacity()
                         + sizeof(unsigned long) * form.words.Size();
    if (entries.size() == maximumTexts || (!entries.empty() && keptBytes + bytes > maximumBytes))
    {
        // The step that can fail comes before anything is cleared; the moves below then fit
        // without allocating.
        TranslateAllocation([&] { spares.reserve(maximumTexts); }, "KelOscPatternCache", 0);
        for (unsigned long i = 0; i < numSlots; ++i)
            slots[i] = Slot();
        // Every new text of this filling took or let go at least one of the spares.
        spares.clear();
        nextSpare = 0;
        for (Entry& kept : entries)
            spares.push_back(std::move(kept.pattern));
        entries.clear();
        texts.clear();
        keptBytes = 0;
        // The slot may lie past others that are now free; a later probe would stop at those and
        // miss the text.
        freeSlot = nullptr;
    }
    // With 256 slots the 129th text makes the table grow to 512.
    if (2 * (entries.size() + 1) > numSlots)
    {
        grow();
        // The table this pointed into has been released by grow.
        freeSlot = nullptr;
    }
    // Room for both is made first, so a failed allocation leaves entries and texts in step.
    TranslateAllocation(
        [&] {
            if (entries.size() == entries.capacity())
                entries.reserve(entries.empty() ? firstSlots / 2 : 2 * entries.size());
            if (texts.capacity() - texts.size() < text.size())
                texts.reserve(std::max<size_t>(texts.size() + text.size(),
                                               std::min<size_t>(maximumBytes, 2 * (texts.size() + text.size()))));
        },
        "KelOscPatternCache", 0);
    // Nothing below allocates.
    Entry entry;
    entry.hash = hash;
    entry.start = texts.size();
    entry.length = text.size();
    entry.pattern = pattern.data;
    texts.append(text);
    keptBytes += bytes;
    entries.push_back(std::move(entry));
    next = entries.size();
    Slot& slot = freeSlot != nullptr ? *freeSlot : freeSlotFor(hash);
    slot.entry = static_cast<uint16_t>(entries.size());
    slot.tag = tagOf(hash);
}

OscPatternCache::Slot& OscPatternCache::freeSlotFor(uint64_t hash) noexcept
{
    unsigned long i = hash & (numSlots - 1);
    while (slots[i].entry != 0)
        i = (i + 1) & (numSlots - 1);
    return slots[i];
}

void OscPatternCache::grow()
{
    const unsigned long size = numSlots == 0 ? firstSlots : 2 * numSlots;
    std::unique_ptr<Slot[]> table;
    TranslateAllocation([&] { table.reset(new Slot[size]); }, "KelOscPatternCache", 0);
    slots.swap(table);
    numSlots = size;
    // The wider mask moves entries: a hash ending in 0x1FF starts its probe at slot 255 of 256,
    // but at 511 of 512.
    for (size_t e = 0; e < entries.size(); ++e)
    {
        Slot& slot = freeSlotFor(entries[e].hash);
        slot.entry = static_cast<uint16_t>(e + 1);
        slot.tag = tagOf(entries[e].hash);
    }
}
} // namespace kel
