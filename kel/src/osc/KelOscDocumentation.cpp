/*
 * Keeps an ordered list of documented OSC messages and renders it as lines of text. Every Add
 * overload ends in addIfNew, which drops empty entries and exact repeats, so the list keeps the
 * order of first insertion. Entry normalises its types and short description on construction,
 * before that comparison is made. The text and sorting methods read the list without changing it.
 */
#include "osc/KelOscDocumentation.h"

namespace kel
{
OscDocumentation::Entry::Entry(const OscAddressPattern& entryPattern, const String& entryTypes,
                               const String& entryDescription, const String& entryShortDescription)
    : pattern(entryPattern), types(entryTypes), description(entryDescription), shortDescription(entryShortDescription)
{
    // The empty text qualifies as well, and expands to nothing.
    if (entryTypes.ContainsOnly(String("ifnsbu")))
    {
        // Letters are replaced one by one, so "iin" becomes "[int][int][number]". A text with any
        // other character, such as "[int]", is kept as it stands, which also means that expanded
        // types are not expanded again.
        String expanded;
        for (unsigned long i = 0; i < entryTypes.GetLength(); ++i)
            expanded << expandType(entryTypes[i]);
        types = std::move(expanded);
    }
    // A description of 200 characters or more is not taken over, and the short one then stays
    // empty.
    if (shortDescription.IsEmpty() && description.GetLength() <= 199)
        shortDescription = description;
    // One final full stop is removed, from a borrowed description as well; the description itself
    // keeps its own.
    if (shortDescription.EndsWith('.'))
        shortDescription.RemoveLastCharacter();
}

String OscDocumentation::Entry::expandType(char letter)
{
    // Several letters share a word, so "f" and "n" cannot be told apart once expanded, nor can "i"
    // and "u".
    switch (letter)
    {
    case 'b': return String("[boolean]");
    case 'f':
    case 'n': return String("[number]");
    case 'i':
    case 'u': return String("[int]");
    case 's': return String("[string]");
    default: return String();
    }
}

bool OscDocumentation::Entry::IsEmpty() const
{
    // Either is enough: a pattern that is only a slash, or a missing description.
    return pattern.GetText() == String::Slash() || description.IsEmpty();
}

String OscDocumentation::Entry::ToString() const
{
    // Gives for example "/dump [string] : dump a subset", and without types "/dump : dump the
    // complete state".
    String text(pattern.GetText());
    if (types.IsNotEmpty())
        text << " " << types;
    text << " : " << description;
    return text;
}

bool OscDocumentation::Entry::operator==(const Entry& other) const noexcept
{
    return pattern == other.pattern && types == other.types && description == other.description
           && shortDescription == other.shortDescription;
}

//==============================================================================
OscDocumentation::OscDocumentation(const OscDocumentation& other)
{
    // The list holds pointers, so each entry is cloned; the two documentations then share none.
    for (const Entry* entry : other.entries)
        entries.PushBack(new Entry(*entry));
}

OscDocumentation& OscDocumentation::operator=(const OscDocumentation& other)
{
    if (this != &other)
    {
        // The copy is completed before entries is replaced, so an exception while cloning leaves
        // this list as it was.
        OscDocumentation copy(other);
        entries = std::move(copy.entries);
    }
    return *this;
}

void OscDocumentation::Add(const OscAddressPattern& pattern, const String& types, const String& description,
                           const String& shortDescription)
{
    // The entry is built first so that repeats are found on the expanded form: types "i" and
    // "[int]" with the same texts count as one entry.
    addIfNew(Entry(pattern, types, description, shortDescription));
}

void OscDocumentation::Add(const OscAddressPattern& pattern, char type, const String& description,
                           const String& shortDescription)
{
    String types;
    types.Append(type);
    Add(pattern, types, description, shortDescription);
}

void OscDocumentation::Add(const OscDocumentation& other)
{
    if (&other == this)
        return; // every entry is listed already
    for (const Entry* entry : other.entries)
        addIfNew(*entry);
}

void OscDocumentation::addIfNew(const Entry& entry)
{
    // The search runs through the whole list for each addition, which suits lists of modest size.
    if (!entry.IsEmpty() && !contains(entry))
        entries.PushBack(new Entry(entry));
}

bool OscDocumentation::contains(const Entry& entry) const noexcept
{
    for (const Entry* listed : entries)
        if (*listed == entry)
            return true;
    return false;
}

//==============================================================================
unsigned long OscDocumentation::getMaximumPatternAndArgsLength() const
{
    unsigned long longest = 0;
    for (const Entry* entry : entries)
    {
        // The 1 is the blank between pattern and types: "/dump [string]" counts 5 + 1 + 8 = 14. It
        // is counted without types too, so the column can be one wider than its longest text.
        const unsigned long length = entry->pattern.GetText().GetLength() + 1 + entry->types.GetLength();
        if (length > longest)
            longest = length;
    }
    return longest;
}

StringArray OscDocumentation::ToStringArray(bool aligned) const
{
    StringArray lines;
    const unsigned long width = aligned ? getMaximumPatternAndArgsLength() : 0;
    const String blank(" ");
    for (const Entry* entry : entries)
    {
        if (!aligned)
        {
            lines.PushBack(entry->ToString());
            continue;
        }
        String left(entry->pattern.GetText());
        if (entry->types.IsNotEmpty())
            left << blank << entry->types;
        // Padding to the common width lines up the colons: at a width of 14, "/dump" gets 9
        // blanks.
        String line = left.PaddedWith(width, blank);
        line << " : " << entry->description;
        lines.PushBack(line);
    }
    return lines;
}

StringArray OscDocumentation::GetAllPatterns() const
{
    // One pattern per entry, repeats included, so position i here is position i in entries. The
    // sorting below depends on that.
    StringArray patterns;
    for (const Entry* entry : entries)
        patterns.PushBack(entry->pattern.GetText());
    return patterns;
}

OscDocumentation OscDocumentation::SortedAlphabeticallyByPattern() const
{
    // Only the patterns are sorted, ignoring case, and the resulting indices pick the entries.
    // This list keeps its own order.
    const Vector<unsigned long> order = GetAllPatterns().GetIndicesToSortIntoAlphabeticalOrder(Case::Insensitive);
    OscDocumentation sorted;
    for (const unsigned long index : order)
        sorted.addIfNew(*entries[index]);
    return sorted;
}
} // namespace kel
