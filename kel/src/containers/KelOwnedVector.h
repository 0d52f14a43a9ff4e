#pragma once

#include "containers/KelVector.h"

namespace kel
{
/** A vector of pointers that owns and deletes what it holds. */
template <typename T>
class OwnedVector
{
public:
    OwnedVector() = default;
    OwnedVector(const OwnedVector&) = delete;
    OwnedVector& operator=(const OwnedVector&) = delete;
    OwnedVector(OwnedVector&& other) noexcept { items.SwapWith(other.items); }
    OwnedVector& operator=(OwnedVector&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            items.SwapWith(other.items);
        }
        return *this;
    }
    ~OwnedVector() { Clear(); }

    /** Takes ownership of item (also when the append fails). */
    void PushBack(T* item)
    {
        try
        {
            items.PushBack(item);
        }
        catch (...)
        {
            delete item;
            throw;
        }
    }

    /** Deletes the item at index (when not null) and removes its slot; an index past the end does nothing. */
    void DeleteAndRemove(unsigned long index)
    {
        if (index >= items.Size())
            return;
        delete items[index];
        items[index] = nullptr;
        items.RemoveAt(static_cast<long long>(index));
    }

    /** Deletes every item from the first to the last and empties the vector. */
    void Clear()
    {
        for (auto& item : items)
        {
            delete item;
            item = nullptr;
        }
        items.Clear();
    }

    unsigned long Size() const noexcept { return items.Size(); }
    bool IsEmpty() const noexcept { return items.IsEmpty(); }
    T* operator[](unsigned long index) const noexcept { return items[index]; }
    long long IndexOf(const T* item) const { return items.IndexOf(const_cast<T*>(item)); }

    auto begin() const noexcept { return items.begin(); }
    auto end() const noexcept { return items.end(); }

    Vector<T*>& GetVector() noexcept { return items; }
    const Vector<T*>& GetVector() const noexcept { return items; }

private:
    Vector<T*> items;
};
} // namespace kel
