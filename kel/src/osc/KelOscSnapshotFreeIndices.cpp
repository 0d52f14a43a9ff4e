#include "osc/KelOscSnapshotFreeIndices.h"

#include <algorithm>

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
    if (usedIndices.empty())
    {
        usedIndices.assign(largest / 64 + 1ul, 0);
        fullWords.assign(usedIndices.size() / 64 + 1, 0);
    }
    const unsigned int word = index / 64;
    usedIndices[word] |= uint64_t(1) << (index % 64);
    // Index 0 never is used, so the first word is full with its other 63.
    const uint64_t full = word == 0 ? allUsed & ~uint64_t(1) : allUsed;
    if ((usedIndices[word] & full) == full)
        fullWords[word / 64] |= uint64_t(1) << (word % 64);
}

void OscSnapshotFreeIndices::Clear() noexcept
{
    std::fill(usedIndices.begin(), usedIndices.end(), 0);
    std::fill(fullWords.begin(), fullWords.end(), 0);
}

unsigned int OscSnapshotFreeIndices::SmallestFree() const noexcept
{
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
    return usedIndices.empty() ? 1 : largest + 1;
}
} // namespace kel
