#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace kel
{
/**
    A vector that holds its first N elements inside itself and moves to the heap beyond that, so
    short lists cost no allocation.

    Growing raises std::bad_alloc (callers translate it) and leaves the vector as it was. T must
    be movable without throwing. Moving a vector moves the elements held inside it, so pointers to
    its elements are valid only until it changes or moves.
*/
template <typename T, unsigned long N>
class SmallVector
{
    static_assert(N > 0, "a small vector holds at least one element inside");
    static_assert(std::is_nothrow_move_constructible<T>::value, "elements move without throwing");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the heap storage comes from the plain operator new");

public:
    SmallVector() noexcept = default;

    SmallVector(const SmallVector& other)
    {
        try
        {
            Reserve(other.count);
            for (const T& item : other)
            {
                new (items + count) T(item);
                ++count;
            }
        }
        catch (...)
        {
            destroy();
            throw;
        }
    }

    SmallVector(SmallVector&& other) noexcept { take(other); }

    SmallVector& operator=(const SmallVector& other)
    {
        if (this != &other)
        {
            SmallVector copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    SmallVector& operator=(SmallVector&& other) noexcept
    {
        if (this != &other)
        {
            destroy();
            take(other);
        }
        return *this;
    }

    ~SmallVector()
    {
        Clear();
        freeStorage();
    }

    unsigned long Size() const noexcept { return count; }
    bool IsEmpty() const noexcept { return count == 0; }
    unsigned long Capacity() const noexcept { return capacity; }

    T& operator[](unsigned long index) noexcept { return items[index]; }
    const T& operator[](unsigned long index) const noexcept { return items[index]; }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }

    /** The same elements in the same order. */
    bool operator==(const SmallVector& other) const
    {
        if (count != other.count)
            return false;
        for (unsigned long i = 0; i < count; ++i)
            if (!(items[i] == other.items[i]))
                return false;
        return true;
    }
    bool operator!=(const SmallVector& other) const { return !operator==(other); }

    /** Makes room for n elements in all. */
    void Reserve(unsigned long n)
    {
        if (n > capacity)
            moveTo(n);
    }

    /** Appends an element built from the arguments (doubling the room when full). */
    template <typename... Arguments>
    T& EmplaceBack(Arguments&&... arguments)
    {
        if (count == capacity)
        {
            // Built first: an argument may refer to an element that the move relocates.
            T item(std::forward<Arguments>(arguments)...);
            moveTo(2 * capacity);
            return *new (items + count++) T(std::move(item));
        }
        return *new (items + count++) T(std::forward<Arguments>(arguments)...);
    }

    /** Drops the elements from index n on (n must not exceed the size). */
    void ShrinkTo(unsigned long n) noexcept
    {
        while (count > n)
            items[--count].~T();
    }

    void Clear() noexcept { ShrinkTo(0); }

private:
    bool isInside() const noexcept { return items == reinterpret_cast<const T*>(inside); }

    /** Moves the elements into new storage of newCapacity; the old storage is freed. */
    void moveTo(unsigned long newCapacity)
    {
        T* larger = static_cast<T*>(::operator new(newCapacity * sizeof(T)));
        for (unsigned long i = 0; i < count; ++i)
        {
            new (larger + i) T(std::move(items[i]));
            items[i].~T();
        }
        freeStorage();
        items = larger;
        capacity = newCapacity;
    }

    void freeStorage() noexcept
    {
        if (!isInside())
            ::operator delete(items);
    }

    void destroy() noexcept
    {
        Clear();
        freeStorage();
        items = reinterpret_cast<T*>(inside);
        capacity = N;
    }

    /** Takes the other's elements (this one is empty and holds no storage); the other is left empty. */
    void take(SmallVector& other) noexcept
    {
        if (other.isInside())
        {
            for (unsigned long i = 0; i < other.count; ++i)
                new (items + i) T(std::move(other.items[i]));
            count = other.count;
            other.Clear();
            return;
        }
        items = other.items;
        count = other.count;
        capacity = other.capacity;
        other.items = reinterpret_cast<T*>(other.inside);
        other.count = 0;
        other.capacity = N;
    }

    T* items = reinterpret_cast<T*>(inside);
    unsigned long count = 0;
    unsigned long capacity = N;
    alignas(T) unsigned char inside[N * sizeof(T)];
};
} // namespace kel
