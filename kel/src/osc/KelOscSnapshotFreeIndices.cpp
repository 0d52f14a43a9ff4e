#include "osc/KelOscSnapshotFreeIndices.h"

namespace kel
{
namespace
{
constexpr uint64_t allUsed = ~uint64_t(0);

/** The lowest clear bit of a word that has one. */
unsigned int lowestClearBit(uint64_t word) noexcept
{
    return static_cast<unsigned int>(__builtin_ctzll(~word));
}
} // namespace

OscSnapshotFreeIndices::OscSnapshotFreeIndices(unsigned int largestIndex) : largest(largestIndex) {}

void OscSnapshotFreeIndices::Take(unsigned int index)
{
    if (index == 0 || index > largest)
        return;
    if (uses.empty())
    {
        uses.assign(largest + 1ul, 0);
        usedIndices.assign(largest / 64 + 1ul, 0);
        fullWords.assign(usedIndices.size() / 64 + 1, 0);
    }
    if (uses[index]++ == 0)
        setUsed(index, true);
}

void OscSnapshotFreeIndices::Release(unsigned int index)
{
    if (index == 0 || index > largest || uses.empty() || uses[index] == 0)
        return;
    if (--uses[index] == 0)
        setUsed(index, false);
}

void OscSnapshotFreeIndices::Clear()
{
    uses.clear();
    usedIndices.clear();
    fullWords.clear();
}

void OscSnapshotFreeIndices::setUsed(unsigned int index, bool used) noexcept
{
    const unsigned int word = index / 64;
    const uint64_t bit = uint64_t(1) << (index % 64);
    if (used)
        usedIndices[word] |= bit;
    else
        usedIndices[word] &= ~bit;
    // Index 0 never is, so the first word counts as full with its other 63.
    const uint64_t full = word == 0 ? allUsed & ~uint64_t(1) : allUsed;
    const uint64_t wordBit = uint64_t(1) << (word % 64);
    if ((usedIndices[word] & full) == full)
        fullWords[word / 64] |= wordBit;
    else
        fullWords[word / 64] &= ~wordBit;
}

unsigned int OscSnapshotFreeIndices::SmallestFree() const noexcept
{
    if (uses.empty())
        return 1;
    for (unsigned long group = 0; group < fullWords.size(); ++group)
    {
        if (fullWords[group] == allUsed)
            continue;
        const unsigned long word = group * 64 + lowestClearBit(fullWords[group]);
        if (word >= usedIndices.size())
            break;
        // Index 0 counts as used here: it is never free.
        const uint64_t used = word == 0 ? usedIndices[0] | 1 : usedIndices[word];
        const unsigned long index = word * 64 + lowestClearBit(used);
        return index > largest ? largest + 1 : static_cast<unsigned int>(index);
    }
    return largest + 1;
}
} // namespace kel
