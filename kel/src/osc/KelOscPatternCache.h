#pragma once

#include "osc/KelOscAddressData.h"
#include "osc/KelOscAddressPattern.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kel
{
/**
    A small cache of each thread from the raw bytes of address-pattern texts to their tokenised
    form, so that a packet reader tokenises a pattern text once rather than once per message.

    Each thread has its own (no lock is taken); its table grows with the texts it holds, up to
    maximumTexts texts or maximumBytes bytes of texts and words, and starts afresh when full.
    Patterns handed out share the cached tokenised form.

    The texts and their patterns are kept in the order they came, with a copy of each text's
    bytes: reading a packet again walks them in that order rather than all over the memory, and
    the text after the last one found is tried first.

    When the cache starts afresh, the tokenised forms it let go are kept aside in that order; a new
    text is tokenised into the next one that nothing else holds any more, so that the texts of the
    next filling cost no allocation of their own. The cache and the forms kept aside never hold more
    than maximumTexts forms between them.
*/
class OscPatternCache
{
public:
    /** The cache of the calling thread, made on first use and destroyed when the thread ends. */
    static OscPatternCache& ForThisThread();

    /** The pattern of exactly these bytes; a new text is tokenised and kept (a format error is
        raised and nothing is kept). A text longer than maximumTextBytes is tokenised each time,
        never kept: the cache's memory stays bounded whatever the texts it is given. */
    OscAddressPattern Get(std::string_view text);

    static constexpr unsigned long maximumTexts = 16384;
    static constexpr unsigned long maximumTextBytes = 1024;
    /** The bytes that the kept texts may hold between them: each text's copy, its form's text
        (the room it holds) and its words. Long texts fill the cache at this size rather than at
        maximumTexts, so that its memory, and that of the forms kept aside, stays small. */
    static constexpr unsigned long maximumBytes = 1 << 20;

    OscPatternCache() = default;
    OscPatternCache(const OscPatternCache&) = delete;
    OscPatternCache& operator=(const OscPatternCache&) = delete;
    ~OscPatternCache() = default;

private:
    friend class OscPatternCacheTestAccess;

    /** Get, with the text's quick hash given. */
    OscAddressPattern get(std::string_view text, uint64_t hash);
    /** The look-up behind both; always inlined, so that a known text costs no call of its own. */
    __attribute__((always_inline)) inline OscAddressPattern lookUp(std::string_view text, uint64_t hash);

    /** One text kept: where its bytes are in `texts`, and its pattern. */
    struct Entry
    {
        uint64_t hash = 0;
        size_t start = 0;
        size_t length = 0;
        OscAddressData::Ref pattern;
    };

    /** A place of the hash table: the entry's number plus one (0: free), and the hash's top 16 bits
        (four bytes a place keep the table small in the processor's caches). */
    struct Slot
    {
        uint16_t entry = 0;
        uint16_t tag = 0;
    };
    static_assert(maximumTexts <= 0xFFFF, "an entry's number plus one fits a slot");

    /** The slots of a new table; a table grows by doubling, to at most 2 * maximumTexts slots
        (at least half of them free). */
    static constexpr unsigned long firstSlots = 256;

    /** Makes the table, or doubles it, placing the entries again. */
    void grow();
    static uint16_t tagOf(uint64_t hash) noexcept { return static_cast<uint16_t>(hash >> 48); }
    /** The free slot where a text of this hash goes. */
    Slot& freeSlotFor(uint64_t hash) noexcept;
    /** Adds the text and its pattern, at the free slot given when the table need not change
        (nothing is changed when an allocation fails). */
    void keep(std::string_view text, uint64_t hash, const OscAddressPattern& pattern, Slot* freeSlot);
    __attribute__((always_inline)) inline bool holds(const Entry& entry, std::string_view text,
                                                     uint64_t hash) const noexcept;
    /** The pattern of a new text, in the next form kept aside that nothing else holds when there
        is one (the forms passed over are let go). */
    OscAddressPattern tokenise(std::string_view text);
    /** A new text's pattern, kept. */
    OscAddressPattern tokeniseAndKeep(std::string_view text, uint64_t hash, Slot* freeSlot);

    std::unique_ptr<Slot[]> slots;
    unsigned long numSlots = 0;
    std::vector<Entry> entries;
    std::string texts; // the bytes of every entry's text, one after the other
    size_t next = 0;   // the entry after the one found or kept last
    size_t keptBytes = 0; // what the entries hold, as counted against maximumBytes
    std::vector<OscAddressData::Ref> spares; // the forms let go when the cache last started afresh
    size_t nextSpare = 0;                    // the first of them not yet taken or let go
};
} // namespace kel
