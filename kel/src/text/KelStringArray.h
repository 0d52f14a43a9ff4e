#pragma once

#include "containers/KelVector.h"
#include "files/KelOverwrite.h"
#include "text/KelString.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace kel
{
class File;

/**
    An owned list of texts: every element is a heap String created and deleted by the array.

    Copies are deep. Order is the order of insertion unless the array is sorted.
*/
class StringArray
{
public:
    StringArray() = default;
    /** count empty strings. */
    explicit StringArray(unsigned long count);
    StringArray(const StringArray& other);
    StringArray(StringArray&& other) noexcept;
    StringArray& operator=(const StringArray& other);
    StringArray& operator=(StringArray&& other) noexcept;
    ~StringArray();

    /** One string per element of the standard vector, in order. */
    static StringArray FromCArray(const std::vector<std::string>& items);

    //==============================================================================
    unsigned long Size() const noexcept { return strings.Size(); }
    bool IsEmpty() const noexcept { return strings.IsEmpty(); }
    String& operator[](unsigned long index) noexcept { return *strings[index]; }
    const String& operator[](unsigned long index) const noexcept { return *strings[index]; }

    /** Appends a copy. */
    void PushBack(const String& text);
    /** Appends the text, taken over. */
    void PushBack(String&& text);
    /**
        Appends a copy of text, then calls appendPartner, which appends the matching item of a
        container kept parallel to this array. When appendPartner throws, the text is removed
        again (both keep the same length) and the exception passes on.
    */
    template <typename AppendPartner>
    void PushBackAlongside(const String& text, AppendPartner&& appendPartner)
    {
        PushBack(text);
        try
        {
            appendPartner();
        }
        catch (...)
        {
            Remove(Size() - 1);
            throw;
        }
    }
    /** Grows with empty strings, or deletes the strings beyond count. */
    void Resize(unsigned long count);
    /** False (nothing changed) when index is out of range. */
    bool Remove(unsigned long index);
    /** Removes the empty elements and, with alsoBlankOnes, those made only of white space. */
    void RemoveEmptyStrings(bool alsoBlankOnes);
    void RemoveLeadingAndTrailingSpacesForEachItem();
    /** In place, by String::CompareLexicographically; not stable. */
    void SortAlphabetically(const Case& caseMode);

    //==============================================================================
    /** Same size and every element equal (same byte length, equal as C texts). */
    bool operator==(const StringArray& other) const noexcept;
    bool operator!=(const StringArray& other) const noexcept { return !operator==(other); }

    bool Contains(const String& text, const Case& caseMode) const noexcept;
    /** Index of the first element equal to text, or -1. */
    long long IndexOf(const String& text, const Case& caseMode) const noexcept;
    bool ContainsNonWhitespaceCharactersItem() const noexcept;
    /** The elements joined with separator between consecutive ones. */
    String Flattened(const String& separator) const;
    /** Copies of the elements that contain every text of required (an empty text is never contained). */
    StringArray RetainItemsContainingEach(const StringArray& required, const Case& caseMode) const;
    /** p such that elements p[0], p[1], ... are in the order SortAlphabetically gives. */
    Vector<unsigned long> GetIndicesToSortIntoAlphabeticalOrder(const Case& caseMode) const;

    //==============================================================================
    /**
        Writes every element followed by separator (the last one too) into a new text file; ".txt"
        is added to a name without extension and no folder is made. The text is written whole
        under a temporary name and then takes the file's name (kel::TemporaryFile), so a failure
        leaves an earlier file as it was. The overwrite policy's refusals raise (an existing file
        with Overwrite::No, a folder, a Trash that fails); false when the file cannot be
        created, written, flushed or renamed.
    */
    bool SaveAsTextFile(const File& file, const Overwrite& overwrite, const String& separator) const;

    //==============================================================================
    /** The pieces between occurrences of separator. Without keepEmpty, empty pieces are dropped
        except the last one. The empty text gives the empty array. */
    static StringArray SplitString(const String& text, char separator, bool keepEmpty);
    /** The same with a separator text; an empty separator leaves the text in one piece. */
    static StringArray SplitString(const String& text, const String& separator, bool keepEmpty);
    /** Items separated by blanks (0x20 only); a quoted run is one item and keeps its quotes. */
    static StringArray SplitListPreservingQuotedText(const String& text, char quote);

private:
    void deleteAll() noexcept;

    Vector<String*> strings;
};

/** Every element followed by a line feed. */
std::ostream& operator<<(std::ostream& stream, const StringArray& array);

//==============================================================================
/** An ordered list of key/value texts; keys are matched by the array's case mode (Insensitive). */
class StringPairArray
{
public:
    unsigned long Size() const noexcept { return keys.Size(); }

    /** Replaces the value of the first matching key (the key keeps its case), else appends the pair. */
    void Set(const String& key, const String& value);

    /** index must be below Size(). */
    const String& GetKey(unsigned long index) const noexcept { return keys[index]; }
    const String& GetValue(unsigned long index) const noexcept { return values[index]; }

private:
    StringArray keys;
    StringArray values;
    Case caseMode = Case::Insensitive;
};
} // namespace kel
