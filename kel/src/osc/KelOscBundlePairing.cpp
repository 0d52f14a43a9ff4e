#include "osc/KelOscBundlePairing.h"

#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

#include <unordered_map>

namespace kel
{
namespace
{
/** What a message pairs on: its pattern's hash (pattern equality compares hashes), or for a
    position message the hash of its leading words and the kind of its format. */
struct PairingKey
{
    /** The kind of a message that is not a position message, and of every whole-position format;
        other formats are their own kind (from 0). */
    static constexpr int plain = -1;
    static constexpr int wholePosition = -2;

    unsigned long hash;
    int kind;

    bool operator==(const PairingKey& other) const noexcept { return hash == other.hash && kind == other.kind; }
};

struct PairingKeyHash
{
    size_t operator()(const PairingKey& key) const noexcept
    {
        return static_cast<size_t>(key.hash ^ (static_cast<unsigned long>(key.kind + 3) * 0x9e3779b97f4a7c15ul));
    }
};

PairingKey pairingKeyOf(const OscMessage& message)
{
    const OscAddressPattern& pattern = message.GetPattern();
    const String& last = pattern.GetLastPattern();
    if (pattern.GetNumComponents() == 0 || !Coordinates::IsValidFormat(last))
        return {pattern.GetTextHash(), PairingKey::plain};
    const Coordinates::Format format = Coordinates::GetFormat(last);
    return {pattern.WithLastPatternTrimmed().GetTextHash(),
            OscBundlePairing::IsWholePositionFormat(format) ? PairingKey::wholePosition : static_cast<int>(format)};
}
} // namespace

OscBundlePairing::OscBundlePairing(const OscBundle& from, const OscBundle& to)
{
    // The second bundle's groups: their sizes, then their members in order.
    const unsigned long numTo = to.GetNumElements();
    std::unordered_map<PairingKey, unsigned long, PairingKeyHash> groups;
    groups.reserve(numTo);
    std::vector<unsigned long> groupOfTo(numTo);
    std::vector<unsigned long> sizes;
    for (unsigned long j = 0; j < numTo; ++j)
    {
        const auto inserted = groups.emplace(pairingKeyOf(*to[j].GetMessage()), sizes.size());
        if (inserted.second)
            sizes.push_back(0);
        groupOfTo[j] = inserted.first->second;
        ++sizes[groupOfTo[j]];
    }
    groupStarts.assign(sizes.size() + 1, 0);
    for (unsigned long g = 0; g < sizes.size(); ++g)
        groupStarts[g + 1] = groupStarts[g] + sizes[g];
    members.resize(numTo);
    std::vector<unsigned long> next(groupStarts.begin(), groupStarts.end() - 1);
    for (unsigned long j = 0; j < numTo; ++j)
        members[next[groupOfTo[j]]++] = j;

    // Each message of the first bundle finds its group and counts its members.
    groupOfFrom.assign(from.GetNumElements(), noGroup);
    for (unsigned long i = 0; i < from.GetNumElements(); ++i)
    {
        const auto found = groups.find(pairingKeyOf(*from[i].GetMessage()));
        if (found == groups.end())
            continue;
        groupOfFrom[i] = found->second;
        numPairs += sizes[found->second];
    }
}

OscBundlePairing::Partners OscBundlePairing::PartnersOf(unsigned long positionInFrom) const noexcept
{
    const unsigned long group = groupOfFrom[positionInFrom];
    if (group == noGroup)
        return {nullptr, nullptr};
    return {members.data() + groupStarts[group], members.data() + groupStarts[group + 1]};
}

bool OscBundlePairing::IsWholePositionFormat(Coordinates::Format format) noexcept
{
    switch (format)
    {
    case Coordinates::xyz:
    case Coordinates::xy:
    case Coordinates::ade:
    case Coordinates::aed:
    case Coordinates::ae:
    case Coordinates::ad:
    case Coordinates::az:
    case Coordinates::vorn3:
    case Coordinates::wfs:
    case Coordinates::sofaCartesian:
    case Coordinates::sofaSpherical: return true;
    default: return false;
    }
}
} // namespace kel
