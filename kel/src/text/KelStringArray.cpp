/*
 * Keeps an ordered list of heap-allocated texts, plus a key/value list built from two such lists,
 * and sorts, searches, joins and splits them. A vector holds raw pointers and the array owns what
 * they point to: PushBack adds strings, while Remove, Resize, copy assignment and deleteAll delete
 * them, so pointers and strings must stay in step. The splitters and filters build a new array
 * through PushBack and leave their source alone. Sorting in place and computing a sorted index
 * list share one quicksort, which keeps the two orders identical.
 */
#include "text/KelStringArray.h"

#include "text/KelQuotedListItems.h"

#include <memory>
#include <ostream>

namespace kel
{
namespace
{
constexpr auto npos = std::string::npos;

/**
    The quicksort of the library's sorted listings, with the pivot's slot as a moving hole:
    elements equal to the pivot end up after it. The order of equal elements is part of the
    result (documentation listings depend on it), so no other sort may stand in for it.
    The smaller side is sorted by recursion and the larger one by the loop; both sides are
    independent, so the result is the same as sorting them in turn, with a bounded depth.
*/
template <typename Item, typename Below>
void holeQuicksort(std::vector<Item>& items, long lo, long hi, const Below& below)
{
    // The indices are signed because hi can end up one below lo: for an empty list hi is -1 and
    // the loop never starts.
    while (lo < hi)
    {
        const Item pivot = items[static_cast<size_t>(lo)];
        // Copying the pivot out frees slot lo, and moving holds the item of slot hi, so no write
        // loses an item. What lies before left is below the pivot, what lies after right is not.
        // With 2, 3, 1 the pivot is 2: 1 goes to slot 0, 3 to slot 2, and the pivot fills slot 1.
        // Equal items can change places: 3, 1a, 1b comes out as 1b, 1a, 3.
        Item moving = items[static_cast<size_t>(hi)];
        long left = lo;
        long right = hi;
        while (left < right)
        {
            if (below(moving, pivot))
            {
                items[static_cast<size_t>(left)] = moving;
                moving = items[static_cast<size_t>(left + 1)];
                ++left;
            }
            else
            {
                items[static_cast<size_t>(right)] = moving;
                moving = items[static_cast<size_t>(right - 1)];
                --right;
            }
        }
        items[static_cast<size_t>(left)] = pivot;

        // The side given to recursion holds less than half of the range, so the depth stays
        // logarithmic even for sorted input, where one side is empty each time.
        if (left - lo < hi - left)
        {
            holeQuicksort(items, lo, left - 1, below);
            lo = left + 1;
        }
        else
        {
            holeQuicksort(items, left + 1, hi, below);
            hi = left - 1;
        }
    }
}
} // namespace

//==============================================================================
// A constructor that fails deletes the strings it made: no destructor runs for it.
StringArray::StringArray(unsigned long count)
{
    try
    {
        Resize(count);
    }
    catch (...)
    {
        deleteAll();
        throw;
    }
}

StringArray::StringArray(const StringArray& other)
{
    try
    {
        strings.Reserve(other.Size());
        for (const String* s : other.strings)
            PushBack(*s);
    }
    catch (...)
    {
        deleteAll();
        throw;
    }
}

StringArray::StringArray(StringArray&& other) noexcept
{
    strings.SwapWith(other.strings);
}

StringArray& StringArray::operator=(const StringArray& other)
{
    // Resize gives both arrays the same length, so each slot below already holds a string to
    // replace; if a copy fails midway, every slot still owns a valid string.
    Resize(other.Size());
    // The copy is made before the old element goes, so that a = a keeps its texts.
    for (unsigned long i = 0; i < other.Size(); ++i)
    {
        auto* copy = new String(*other.strings[i]);
        delete strings[i];
        strings[i] = copy;
    }
    return *this;
}

StringArray& StringArray::operator=(StringArray&& other) noexcept
{
    // Without this test a self-move would delete its own elements.
    if (this != &other)
    {
        deleteAll();
        strings.SwapWith(other.strings);
    }
    return *this;
}

StringArray::~StringArray()
{
    deleteAll();
}

void StringArray::deleteAll() noexcept
{
    for (String* s : strings)
        delete s;
    strings.Clear();
}

StringArray StringArray::FromCArray(const std::vector<std::string>& items)
{
    StringArray result;
    result.strings.Reserve(items.size());
    for (const auto& item : items)
        result.PushBack(String(item));
    return result;
}

//==============================================================================
void StringArray::PushBack(const String& text)
{
    // The unique_ptr owns the new string until the vector has its pointer, so a failure while the
    // vector grows frees it. Releasing any earlier would leak the string in that case.
    std::unique_ptr<String> copy(new String(text));
    strings.PushBack(copy.get());
    copy.release();
}

void StringArray::PushBack(String&& text)
{
    std::unique_ptr<String> taken(new String(std::move(text)));
    strings.PushBack(taken.get());
    taken.release();
}

void StringArray::Resize(unsigned long count)
{
    if (count < Size())
    {
        // The strings go before their slots, since the slots hold the pointers needed to delete
        // them: shrinking 5 to 2 deletes elements 2, 3 and 4. Size() stays 5 until strings.Resize.
        for (unsigned long i = count; i < Size(); ++i)
            delete strings[i];
        strings.Resize(count);
        return;
    }
    strings.Reserve(count);
    // Growth appends real empty strings, not null pointers, because the other methods dereference
    // each slot unchecked.
    while (Size() < count)
        PushBack(String());
}

bool StringArray::Remove(unsigned long index)
{
    if (index >= Size())
        return false;
    delete strings[index];
    strings.RemoveAt(static_cast<long long>(index));
    return true;
}

void StringArray::RemoveEmptyStrings(bool alsoBlankOnes)
{
    // Going from the back, a removal shifts only elements already examined. The test comes before
    // the decrement, so the unsigned index ends the loop correctly, also for an empty array.
    for (unsigned long i = Size(); i-- > 0;)
    {
        const String& s = *strings[i];
        if (s.IsEmpty() || (alsoBlankOnes && !s.ContainsNonWhitespaceCharacters()))
            Remove(i);
    }
}

void StringArray::RemoveLeadingAndTrailingSpacesForEachItem()
{
    for (String* s : strings)
        s->RemoveLeadingAndTrailingSpaces();
}

void StringArray::SortAlphabetically(const Case& caseMode)
{
    if (Size() < 2)
        return;
    holeQuicksort(strings.GetItems(), 0, static_cast<long>(Size()) - 1,
                  [&](const String* a, const String* b) { return a->CompareLexicographically(*b, caseMode) < 0; });
}

//==============================================================================
bool StringArray::operator==(const StringArray& other) const noexcept
{
    if (Size() != other.Size())
        return false;
    for (unsigned long i = 0; i < Size(); ++i)
        if (!strings[i]->IsEqual(*other.strings[i], Case::Sensitive))
            return false;
    return true;
}

bool StringArray::Contains(const String& text, const Case& caseMode) const noexcept
{
    return IndexOf(text, caseMode) >= 0;
}

long long StringArray::IndexOf(const String& text, const Case& caseMode) const noexcept
{
    for (unsigned long i = 0; i < Size(); ++i)
        if (strings[i]->IsEqual(text, caseMode))
            return static_cast<long long>(i);
    return -1;
}

bool StringArray::ContainsNonWhitespaceCharactersItem() const noexcept
{
    for (const String* s : strings)
        if (s->ContainsNonWhitespaceCharacters())
            return true;
    return false;
}

String StringArray::Flattened(const String& separator) const
{
    String result;
    for (unsigned long i = 0; i < Size(); ++i)
    {
        // The separator goes before every item but the first: a, b, c joined with "-" give
        // "a-b-c". An empty array and one holding a single empty string both give the empty text.
        if (i > 0)
            result.Append(separator);
        result.Append(*strings[i]);
    }
    return result;
}

StringArray StringArray::RetainItemsContainingEach(const StringArray& required, const Case& caseMode) const
{
    StringArray result;
    for (const String* s : strings)
    {
        bool containsEach = true;
        for (const String* r : required.strings)
        {
            if (s->IndexOfFirstOccurence(*r, caseMode) < 0)
            {
                containsEach = false;
                break;
            }
        }
        if (containsEach)
            result.PushBack(*s);
    }
    return result;
}

Vector<unsigned long> StringArray::GetIndicesToSortIntoAlphabeticalOrder(const Case& caseMode) const
{
    struct Entry
    {
        const String* text;
        unsigned long index;
    };

    // Each entry pairs a borrowed pointer with its original index, so this array itself stays
    // unsorted: b, c, a yields 2, 0, 1.
    std::vector<Entry> entries;
    entries.reserve(Size());
    for (unsigned long i = 0; i < Size(); ++i)
        entries.push_back({strings[i], i});
    holeQuicksort(entries, 0, static_cast<long>(entries.size()) - 1, [&](const Entry& a, const Entry& b) {
        return a.text->CompareLexicographically(*b.text, caseMode) < 0;
    });

    Vector<unsigned long> indices;
    indices.Reserve(entries.size());
    for (const auto& e : entries)
        indices.PushBack(e.index);
    return indices;
}

std::ostream& operator<<(std::ostream& stream, const StringArray& array)
{
    for (unsigned long i = 0; i < array.Size(); ++i)
        stream << array[i] << String::NewLine();
    return stream;
}

//==============================================================================
StringArray StringArray::SplitString(const String& text, char separator, bool keepEmpty)
{
    return SplitString(text, String(std::string(1, separator)), keepEmpty);
}

StringArray StringArray::SplitString(const String& text, const String& separator, bool keepEmpty)
{
    StringArray result;
    if (text.IsEmpty())
        return result;

    const std::string& t = text.GetStdString();
    const std::string& s = separator.GetStdString();
    // An empty separator would be found at start each time and start would never advance, so the
    // loop below could not end.
    if (s.empty())
    {
        result.PushBack(text);
        return result;
    }

    size_t start = 0;
    for (;;)
    {
        // Splitting "a,,b," at commas gives "a", "", "b", "" with keepEmpty and "a", "b", ""
        // without it; after the last comma start equals the length, where substr still returns an
        // empty text.
        const size_t p = t.find(s, start);
        if (p == npos)
        {
            // The last piece is an item even when empty.
            result.PushBack(String(t.substr(start)));
            return result;
        }
        if (keepEmpty || p > start)
            result.PushBack(String(t.substr(start, p - start)));
        start = p + s.size();
    }
}

StringArray StringArray::SplitListPreservingQuotedText(const String& text, char quote)
{
    StringArray result;
    QuotedListItems items(text.GetChars(), text.GetLength(), quote);
    std::size_t from = 0;
    std::size_t to = 0;
    while (items.Next(from, to))
        result.PushBack(String(text.GetStdString().substr(from, to - from)));
    return result;
}

//==============================================================================
void StringPairArray::Set(const String& key, const String& value)
{
    const long long index = keys.IndexOf(key, caseMode);
    if (index >= 0)
    {
        values[static_cast<unsigned long>(index)] = value;
        return;
    }
    // A key and its value share one index, so a failed value append must take the key out again.
    keys.PushBackAlongside(key, [&] { values.PushBack(value); });
}
} // namespace kel
