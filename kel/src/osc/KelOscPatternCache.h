#pragma once

#include "osc/KelOscAddressData.h"
#include "osc/KelOscAddressPattern.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace kel
{
/**
    A small cache of each thread from the raw bytes of address-pattern texts to their tokenised
    form, so that a packet reader tokenises a pattern text once rather than once per message.

    Each thread has its own (no lock is taken); it holds at most maximumTexts texts and starts
    afresh when full. Patterns handed out share the cached tokenised form.
*/
class OscPatternCache
{
public:
    /** The cache of the calling thread, made on first use and destroyed when the thread ends. */
    static OscPatternCache& ForThisThread();

    /** The pattern of exactly these bytes; a new text is tokenised and kept (a format error is
        raised and nothing is kept). */
    OscAddressPattern Get(std::string_view text);

    static constexpr unsigned long maximumTexts = 1024;

    OscPatternCache() = default;
    OscPatternCache(const OscPatternCache&) = delete;
    OscPatternCache& operator=(const OscPatternCache&) = delete;
    ~OscPatternCache() = default;

private:
    struct Slot
    {
        uint64_t hash = 0;
        // The length of the text, which is the stored text or the stored text and one '/'.
        unsigned long length = 0;
        // The pattern's stored text, kept alive by the pattern.
        const char* stored = nullptr;
        unsigned long storedLength = 0;
        OscAddressData::Ref pattern;
        bool used = false;
    };

    static constexpr unsigned long numSlots = 2 * maximumTexts;

    static bool holds(const Slot& slot, std::string_view text, uint64_t hash) noexcept
    {
        // The text is the stored text, or the stored text and one '/'.
        return slot.hash == hash && slot.length == text.size()
               && std::memcmp(text.data(), slot.stored, slot.storedLength) == 0
               && (slot.storedLength == text.size() || text[slot.storedLength] == '/');
    }

    std::unique_ptr<Slot[]> slots;
    unsigned long count = 0;
};
} // namespace kel
