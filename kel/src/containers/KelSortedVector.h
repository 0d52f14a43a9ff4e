#pragma once

#include "containers/KelVector.h"

namespace kel
{
/** An ascending vector without duplicates (ordered by T's operator<). */
template <typename T>
class SortedVector
{
public:
    /** -1 when an equal element is present; otherwise the index where the value was inserted. */
    long long Insert(const T& value);

    unsigned long Size() const noexcept { return items.Size(); }
    bool IsEmpty() const noexcept { return items.IsEmpty(); }
    const T& operator[](unsigned long index) const noexcept { return items[index]; }
    auto begin() const noexcept { return items.begin(); }
    auto end() const noexcept { return items.end(); }
    void Clear() noexcept { items.Clear(); }
    void RemoveAt(long long index) { items.RemoveAt(index); }

    /** Index of an equal element by bisection, or -1. */
    long long IndexOf(const T& value) const noexcept;

    const Vector<T>& GetVector() const noexcept { return items; }

private:
    Vector<T> items;
};

template <typename T>
long long SortedVector<T>::IndexOf(const T& value) const noexcept
{
    long long low = 0;
    long long high = static_cast<long long>(items.Size()) - 1;
    while (low <= high)
    {
        const long long middle = (low + high) / 2;
        const T& m = items[static_cast<unsigned long>(middle)];
        if (!(value < m) && !(m < value))
            return middle;
        if (m < value)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

template <typename T>
long long SortedVector<T>::Insert(const T& value)
{
    const unsigned long count = items.Size();
    if (count == 0)
    {
        items.PushBack(value);
        return 0;
    }

    if (IndexOf(value) >= 0)
        return -1;

    // One and two elements need no cases of their own: the first two tests settle them.
    unsigned long index;
    if (value < items[0])
    {
        index = 0;
    }
    else if (!(value < items[count - 1]))
    {
        index = count;
    }
    else
    {
        unsigned long low = 0;
        unsigned long high = count - 1;
        while (low + 1 < high)
        {
            const unsigned long middle = (low + high) / 2;
            if (value < items[middle])
                high = middle;
            else
                low = middle;
        }
        index = low + 1;
    }

    items.Insert(index, value);
    return static_cast<long long>(index);
}
} // namespace kel
