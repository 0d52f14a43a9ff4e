#pragma once

#include "osc/KelOscAddress.h"
#include "osc/KelOscAddressData.h"
#include "text/KelHashedString.h"
#include "text/KelPooledHashedStringArray.h"
#include "text/KelString.h"

#include <string_view>
#include <utility>

namespace kel
{
/**
    An OSC address pattern: an address whose words may hold the wildcards '*', '?', '[...]'
    and '{...}', tokenised like kel::OscAddress, with a flag telling whether the text holds any
    wildcard character.

    Each pattern word is matched against the address word at the same place ('*' and '?'
    never cross a '/'). Two patterns are equal when their text hashes are. Copies share the
    tokenised form, and a pattern made from an address shares the address's.
*/
class OscAddressPattern
{
public:
    /** Throws kel::Exception on a refused character or a misplaced bracket, ',' or '-'. */
    OscAddressPattern(const String& text);
    /** As above, keeping the text's bytes. */
    OscAddressPattern(String&& text);
    OscAddressPattern(const char* text);
    /** The address's words, text and hash, without wildcards. */
    OscAddressPattern(const OscAddress& address) noexcept : data(address.data) {}

    OscAddressPattern(const OscAddressPattern&) noexcept = default;
    OscAddressPattern& operator=(const OscAddressPattern&) noexcept = default;
    /** The source is left as the empty pattern. */
    OscAddressPattern(OscAddressPattern&& other) noexcept = default;
    OscAddressPattern& operator=(OscAddressPattern&& other) noexcept = default;
    ~OscAddressPattern() = default;

    //==============================================================================
    const PooledHashedStringArray& GetComponents() const noexcept { return data->words; }
    unsigned long GetNumComponents() const noexcept { return data->words.Size(); }
    const String& GetText() const noexcept { return data->text.GetText(); }
    unsigned long GetTextHash() const noexcept { return data->text.GetHash(); }
    bool HasWildcards() const noexcept { return data->hasWildcards; }

    //==============================================================================
    /** True when the address's words lead this pattern's (a longer address never does; an
        address without words leads every pattern that has words, and the root only itself). */
    bool StartsWith(const OscAddress& address) const;
    /** As StartsWith, from the last words backwards. */
    bool EndsWith(const OscAddress& address) const;

    /** 0 when the other pattern has fewer words. Without wildcards here: the number of leading
        words that match; with wildcards: this pattern's word count when all match, else 0. */
    unsigned int NumPatternRoute(const OscAddressPattern& other) const;

    //==============================================================================
    /** Drop the first or last word; a one-word pattern becomes the root, the root is left. */
    void TrimFirstPattern();
    /** TrimFirstPattern count times, in one pass. */
    void TrimFirstPatterns(unsigned long count);
    void TrimLastPattern();
    OscAddressPattern WithLastPatternTrimmed() const;

    /** The text of the last word; the empty text when there is none. */
    const String& GetLastPattern() const;

    /** Puts the other's words in front (nothing for a one-character text such as the root). */
    void Prepend(const OscAddressPattern& other);
    void Prepend(const OscAddress& address);

    bool operator==(const OscAddressPattern& other) const noexcept { return GetTextHash() == other.GetTextHash(); }
    bool operator!=(const OscAddressPattern& other) const noexcept { return !operator==(other); }

    //==============================================================================
    /** One pattern word against one word: the index rule when one of them is all digits and
        the other holds a wildcard character, otherwise the wildcard matcher. Allocates nothing
        for words shorter than 512 bytes. */
    static bool matchOscPattern(const String& patternWord, const String& word);

private:
    friend class OscPatternCache;

    explicit OscAddressPattern(OscAddressData::Ref&& tokenised) noexcept : data(std::move(tokenised)) {}
    /** The pattern of the bytes, built in the unshared instance given, whose stored text's room is
        reused; it starts as a new instance would. */
    OscAddressPattern(std::string_view pattern, OscAddressData::Ref&& spare);

    /** The address's words against the first (or the last) words of the pattern. */
    bool matchesWordsOf(const OscAddress& address, bool fromTheEnd) const;
    void tokeniseAddress(String&& pattern);
    /** The checks, then the words and wildcard flag of a text that is neither empty nor the root;
        returns the number of bytes to store (a trailing '/' dropped). */
    unsigned long tokeniseWords(std::string_view pattern);
    /** TrimFirstPattern (first) or TrimLastPattern. */
    void trimWord(bool first);

    OscAddressData::Ref data;
};
} // namespace kel
