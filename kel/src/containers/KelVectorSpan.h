#pragma once

namespace kel
{
/** A non-owning view of consecutive values (pointer and count). */
template <typename T>
class VectorSpan
{
public:
    VectorSpan() noexcept = default;
    VectorSpan(T* first, unsigned long numValues) noexcept : data(first), count(numValues) {}

    T* Data() const noexcept { return data; }
    unsigned long Size() const noexcept { return count; }
    bool IsEmpty() const noexcept { return count == 0; }
    T& operator[](unsigned long index) const noexcept { return data[index]; }
    T* begin() const noexcept { return data; }
    T* end() const noexcept { return data + count; }

private:
    T* data = nullptr;
    unsigned long count = 0;
};
} // namespace kel
