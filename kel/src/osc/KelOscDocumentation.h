#pragma once

#include "containers/KelOwnedVector.h"
#include "osc/KelOscAddressPattern.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"

namespace kel
{
/**
    The messages an object accepts: an ordered list of entries (pattern, argument types,
    description, short description) without empty or repeated entries. Copies are deep.
*/
class OscDocumentation
{
public:
    /** One documented message. */
    class Entry
    {
    public:
        /**
            Types made only of the letters "ifnsbu" (or empty) are expanded letter by letter
            (expandType); an empty short description takes a description of at most 199 bytes;
            one trailing '.' of the short description is removed.
        */
        Entry(const OscAddressPattern& pattern, const String& types, const String& description,
              const String& shortDescription);
        Entry(const Entry&) = default;
        Entry& operator=(const Entry&) = default;

        /** "[boolean]" for 'b', "[number]" for 'f' and 'n', "[int]" for 'i' and 'u', "[string]" for
            's', the empty text for any other letter. */
        static String expandType(char letter);

        /** True for the root pattern or an empty description. */
        bool IsEmpty() const;
        /** "pattern types : description" ("pattern : description" without types). */
        String ToString() const;
        const String& GetPattenAsString() const noexcept { return pattern.GetText(); }
        bool operator==(const Entry& other) const noexcept;
        bool operator!=(const Entry& other) const noexcept { return !operator==(other); }

        OscAddressPattern pattern;
        String types;
        String description;
        String shortDescription;
    };

    OscDocumentation() = default;
    OscDocumentation(const OscDocumentation& other);
    OscDocumentation(OscDocumentation&& other) noexcept = default;
    OscDocumentation& operator=(const OscDocumentation& other);
    OscDocumentation& operator=(OscDocumentation&& other) noexcept = default;
    ~OscDocumentation() = default;

    /** Appends the entry unless it is empty or an equal one is listed already. */
    void Add(const OscAddressPattern& pattern, const String& types, const String& description,
             const String& shortDescription);
    /** The same with a one-letter types text. */
    void Add(const OscAddressPattern& pattern, char type, const String& description, const String& shortDescription);
    /** Every entry of the other, in order, under the same rule. */
    void Add(const OscDocumentation& other);

    unsigned long GetNumEntries() const noexcept { return entries.Size(); }
    /** No bounds check. */
    const Entry& GetEntry(unsigned long index) const noexcept { return *entries[index]; }
    bool IsEmpty() const noexcept { return entries.IsEmpty(); }

    /** One line per entry; aligned: every " : " at the column getMaximumPatternAndArgsLength(). */
    StringArray ToStringArray(bool aligned) const;
    /** Sorted by pattern ignoring ASCII case, without empty or repeated entries. */
    OscDocumentation SortedAlphabeticallyByPattern() const;
    StringArray GetAllPatterns() const;
    /** The longest "pattern types" text, the blank counted even without types; 0 when empty. */
    unsigned long getMaximumPatternAndArgsLength() const;

private:
    /** Appends a copy unless it is empty or already listed. */
    void addIfNew(const Entry& entry);
    bool contains(const Entry& entry) const noexcept;

    OwnedVector<Entry> entries;
};
} // namespace kel
