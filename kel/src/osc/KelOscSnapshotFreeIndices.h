#pragma once

#include <cstdint>
#include <vector>

namespace kel
{
/**
    Which snapshot indices are in use, so that the smallest free one from 1 is found at once: a
    count of the snapshots holding each index up to one past the most snapshots a manager holds
    (a larger index can never be the smallest free one), a bit per index set while it is used,
    and a bit per 64 indices set while all of them are.

    Holds nothing until the first index is taken.
*/
class OscSnapshotFreeIndices
{
public:
    /** Indices from 1 to largest are followed; others are taken and released without effect. */
    explicit OscSnapshotFreeIndices(unsigned int largest);

    void Take(unsigned int index);
    void Release(unsigned int index);
    /** No index in use. */
    void Clear();

    /** The smallest index from 1 that no snapshot holds; largest + 1 when all up to it are used. */
    unsigned int SmallestFree() const noexcept;

private:
    void setUsed(unsigned int index, bool used) noexcept;

    unsigned int largest;
    std::vector<uint16_t> uses;
    /** Bit i of word w: index 64w + i is used (bit 0 of word 0, index 0, is never used). */
    std::vector<uint64_t> usedIndices;
    /** Bit i of word w: every index of usedIndices' word 64w + i is used. */
    std::vector<uint64_t> fullWords;
};
} // namespace kel
