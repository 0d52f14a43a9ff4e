#pragma once

#include "geometry/KelCoordinatesFormat.h"

#include <vector>

namespace kel
{
class OscBundle;

/**
    Which messages of one flat bundle meet which of another when the two are interpolated: a
    message meets those of the other bundle whose pattern equals its own and, when its last word
    names a coordinate format, those whose pattern has the same leading words and a format that
    is its own or, as its own does, sets a whole position.

    Made in one pass over each bundle: the messages of the second are grouped by what they pair
    on, so the pairs are counted before any is made and each message's partners are listed
    without looking at the others.
*/
class OscBundlePairing
{
public:
    /** The positions in the second bundle of one message's partners, ascending. */
    struct Partners
    {
        const unsigned long* first;
        const unsigned long* last;
        const unsigned long* begin() const noexcept { return first; }
        const unsigned long* end() const noexcept { return last; }
    };

    /** Both bundles hold messages only (flattened); only positions are kept of them. */
    OscBundlePairing(const OscBundle& from, const OscBundle& to);

    /** Every partner of every message of the first bundle, counted once per pair. */
    unsigned long long GetNumPairs() const noexcept { return numPairs; }
    Partners PartnersOf(unsigned long positionInFrom) const noexcept;

    /** Formats that set a complete point (not relative, not a single coordinate). */
    static bool IsWholePositionFormat(Coordinates::Format format) noexcept;

private:
    static constexpr unsigned long noGroup = ~0ul;

    /** The group of each message of the first bundle, noGroup when it has no partner. */
    std::vector<unsigned long> groupOfFrom;
    /** Where each group's members begin in members; one more entry ends the last group. */
    std::vector<unsigned long> groupStarts;
    /** The second bundle's positions, group after group, ascending within each. */
    std::vector<unsigned long> members;
    unsigned long long numPairs = 0;
};
} // namespace kel
