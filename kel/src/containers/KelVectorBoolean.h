#pragma once

#include "containers/KelVector.h"

namespace kel
{
/** Flags in 16-bit cells: 0 false, anything else true. */
class VectorBoolean
{
public:
    /** New cells are false; cells that stay keep their value. */
    void Resize(unsigned long n) { Allocations::ResizeVector<short>(cells.GetItems(), n); }
    /** Room for n cells: resizing up to n allocates nothing. */
    void Reserve(unsigned long n) { cells.Reserve(n); }

    unsigned long Size() const noexcept { return cells.Size(); }
    bool Get(unsigned long index) const noexcept { return cells[index] != 0; }
    bool operator[](unsigned long index) const noexcept { return cells[index] != 0; }
    void Set(unsigned long index, bool value) noexcept { cells[index] = value ? 1 : 0; }
    void SetAll(bool value) noexcept
    {
        for (auto& c : cells)
            c = value ? 1 : 0;
    }
    /** True when at least one flag is set. */
    bool IsAnySet() const noexcept
    {
        for (auto c : cells)
            if (c != 0)
                return true;
        return false;
    }

    const Vector<short>& GetCells() const noexcept { return cells; }

private:
    Vector<short> cells;
};
} // namespace kel
