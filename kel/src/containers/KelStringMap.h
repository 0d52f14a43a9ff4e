#pragma once

#include "containers/KelVector.h"
#include "text/KelCase.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace kel
{
/**
    A table from names to values in which one value may have several names (aliases), the
    first name added for a value being its own. Names are compared under the case rule; with
    quoted names accepted, a quoted name that is not found is tried again without its quotes,
    one pair at a time. Look-ups are linear scans in insertion order and never raise.

    The named tables of the library are function-local statics made by MakeNamedTable inside
    the static's initialiser, so the first use is thread-safe and the table is only read after:

        static const StringMap<Mode> map = StringMap<Mode>::MakeNamedTable({
            {Mode::linear, {"linear", "lin"}},
            {Mode::cubic, {"cubic"}},
        });
*/
template <typename T>
class StringMap
{
public:
    /** One value and its names, the first name being the value's own. */
    struct Row
    {
        T value;
        std::vector<std::string> names;
    };

    StringMap(const Case& caseRule, bool acceptQuoted) : caseRule(caseRule), acceptQuoted(acceptQuoted) {}

    /** A table as every named table of the library is: ASCII case ignored, quoted names
        accepted, filled by one Add per row in the given order. */
    static StringMap MakeNamedTable(std::initializer_list<Row> rows)
    {
        StringMap map(Case::Insensitive, true);
        for (const Row& row : rows)
            map.Add(row.value, row.names);
        return map;
    }

    /** Adds each name that is not yet known, paired with the value; a known name keeps its value. */
    void Add(const T& value, const std::vector<std::string>& names);

    bool ContainsKey(const String& key) const { return indexOf(key) >= 0; }

    /** Index of the first key equal to the name (retried unquoted when allowed), or -1. */
    long long indexOf(const String& key) const;

    /** The value of a name; T's zero value when the name is unknown. */
    T GetValue(const String& key) const
    {
        const long long index = indexOf(key);
        return index < 0 ? T() : values[static_cast<unsigned long>(index)];
    }

    /** The first name added for the value; the empty text when it has none. */
    const String& GetName(const T& value) const
    {
        const long long index = values.IndexOf(value);
        return index < 0 ? String::Empty() : keys[static_cast<unsigned long>(index)];
    }

    unsigned long Size() const noexcept { return keys.Size(); }
    bool IsEmpty() const noexcept { return keys.IsEmpty(); }
    const StringArray& GetKeys() const noexcept { return keys; }
    const Vector<T>& GetValues() const noexcept { return values; }

private:
    static bool isQuoted(const std::string& text, size_t begin, size_t end) noexcept
    {
        if (begin >= end)
            return false;
        const char first = text[begin];
        const char last = text[end - 1];
        return (first == '"' && last == '"') || (first == '\'' && last == '\'');
    }

    Case caseRule;
    bool acceptQuoted;
    StringArray keys;
    Vector<T> values;
};

template <typename T>
void StringMap<T>::Add(const T& value, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        const String key(name);
        if (ContainsKey(key))
            continue;
        // Keys and values stay parallel.
        keys.PushBackAlongside(key, [&] { values.PushBack(value); });
    }
}

template <typename T>
long long StringMap<T>::indexOf(const String& key) const
{
    const long long index = keys.IndexOf(key, caseRule);
    if (index >= 0 || !acceptQuoted || !key.IsQuoted())
        return index;

    // Quotes come off one pair at a time, without recursion (the name may be outside input).
    // A text longer than every key cannot equal one, so only short enough levels are compared.
    unsigned long longest = 0;
    for (unsigned long i = 0; i < keys.Size(); ++i)
        longest = std::max(longest, keys[i].GetLength());

    const std::string& text = key.GetStdString();
    size_t begin = 0;
    size_t end = text.size();
    while (isQuoted(text, begin, end))
    {
        // A lone quote byte unquotes to the empty text.
        if (end - begin == 1)
            begin = end;
        else
        {
            ++begin;
            --end;
        }
        if (end - begin <= longest)
        {
            const long long found = keys.IndexOf(String(text.substr(begin, end - begin)), caseRule);
            if (found >= 0)
                return found;
        }
    }
    return -1;
}
} // namespace kel
