#pragma once

#include <cstdint>
#include <vector>

namespace kel
{
/**
    Which snapshot indices are in use, so that the smallest free one from 1 is found at once: a
    bit per index up to one past the most snapshots a manager holds (a larger index can never be
    the smallest free one), and a bit per 64 indices set while all of them are used.

    Holds nothing until the first index is taken; the snapshot manager takes every index again
    after a change that may free one.
*/
class OscSnapshotFreeIndices
{
public:
    /** Indices from 1 to largest are followed; taking another one does nothing. */
    explicit OscSnapshotFreeIndices(unsigned int largest);

    void Take(unsigned int index);
    /** No index in use. */
    void Clear() noexcept;

    /** The smallest index from 1 that is not taken; largest + 1 when all up to it are. */
    unsigned int SmallestFree() const noexcept;

private:
    unsigned int largest;
    /** Bit i of word w: index 64w + i is used (bit 0 of word 0, index 0, never is). */
    std::vector<uint64_t> usedIndices;
    /** Bit i of word w: every index of usedIndices' word 64w + i is used. */
    std::vector<uint64_t> fullWords;
};
} // namespace kel
