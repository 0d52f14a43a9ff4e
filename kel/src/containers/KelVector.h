#pragma once

#include "common/KelExceptionTranslation.h"
#include "common/KelLocation.h"
#include "memory/KelAllocations.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace kel
{
/**
    The library's vector: a thin class over std::vector whose growing operations turn the
    standard library's exceptions into kel::Exception ("out of memory" with a location).
*/
template <typename T>
class Vector
{
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    Vector() = default;
    /** New storage of exactly the source's count. */
    Vector(const Vector& other) : items(other.items) {}
    Vector(Vector&& other) noexcept = default;
    Vector& operator=(const Vector& other) = default;
    Vector& operator=(Vector&& other) noexcept = default;
    virtual ~Vector() = default;

    /** Appends a copy of the value. */
    void PushBack(const T& value);
    /** Appends the value by moving it. */
    void EmplaceBack(T&& value);
    /** Inserts before the element at index; index == count appends; a larger index raises. */
    void Insert(unsigned long index, const T& value);

    /** count values from first to last, the last exactly last ({last} for one value). */
    static Vector<double> Linspace(double first, double last, unsigned long count);

    unsigned long Size() const noexcept { return items.size(); }
    bool IsEmpty() const noexcept { return items.empty(); }
    bool IsNotEmpty() const noexcept { return !items.empty(); }

    T& operator[](unsigned long index) noexcept { return items[index]; }
    const T& operator[](unsigned long index) const noexcept { return items[index]; }
    T& GetLast() noexcept { return items.back(); }
    const T& GetLast() const noexcept { return items.back(); }
    T* Data() noexcept { return items.data(); }
    const T* Data() const noexcept { return items.data(); }

    iterator begin() noexcept { return items.begin(); }
    iterator end() noexcept { return items.end(); }
    const_iterator begin() const noexcept { return items.begin(); }
    const_iterator end() const noexcept { return items.end(); }

    void Clear() noexcept { items.clear(); }
    /** New elements are value-initialised (0, 0.0 or null). */
    __attribute__((always_inline)) inline void Resize(unsigned long n) { Allocations::ResizeVector(items, n); }
    __attribute__((always_inline)) inline void Reserve(unsigned long n) { Allocations::ReserveVector(items, n); }
    unsigned long Capacity() const noexcept { return items.capacity(); }

    /** Index of the first element equal to value, or -1. */
    long long IndexOf(const T& value) const
    {
        for (unsigned long i = 0; i < items.size(); ++i)
            if (items[i] == value)
                return static_cast<long long>(i);
        return -1;
    }

    bool Contains(const T& value) const { return IndexOf(value) >= 0; }

    /** Removes the element at index; a negative index or one past the end removes nothing. */
    void RemoveAt(long long index)
    {
        if (index >= 0 && static_cast<unsigned long long>(index) < items.size())
            items.erase(items.begin() + index);
    }

    void SwapWith(Vector& other) noexcept { items.swap(other.items); }

    bool operator==(const Vector& other) const { return items == other.items; }
    bool operator!=(const Vector& other) const { return items != other.items; }

    std::vector<T>& GetItems() noexcept { return items; }
    const std::vector<T>& GetItems() const noexcept { return items; }

private:
    std::vector<T> items;
};

//==============================================================================
template <typename T>
void Vector<T>::PushBack(const T& value)
{
    TranslateAppend([&] { items.push_back(value); }, "KelVectorImplementation", 1579, 1583, 1587);
}

template <typename T>
void Vector<T>::EmplaceBack(T&& value)
{
    TranslateAppend([&] { items.emplace_back(std::move(value)); }, "KelVectorImplementation", 1602, 1606, 1610);
}

template <typename T>
void Vector<T>::Insert(unsigned long index, const T& value)
{
    if (index > items.size())
        KEL_THROW(String("index out of range"), "KelVectorImplementation", 1772);
    TranslatePlain([&] { items.insert(items.begin() + static_cast<long>(index), value); }, "KelVectorImplementation",
                   1772, 1776);
}

template <typename T>
Vector<double> Vector<T>::Linspace(double first, double last, unsigned long count)
{
    static_assert(std::is_same<T, double>::value, "Linspace is defined for Vector<double> only");
    Vector<double> result;
    if (count == 0)
        return result;
    result.items.resize(count);
    if (count == 1)
    {
        result.items[0] = last;
        return result;
    }
    const double step = (last - first) / static_cast<double>(count - 1);
    for (unsigned long i = 0; i + 1 < count; ++i)
        result.items[i] = step * static_cast<double>(i) + first;
    result.items[count - 1] = last;
    return result;
}
} // namespace kel
