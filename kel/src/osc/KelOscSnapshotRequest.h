#pragma once

#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelString.h"

#include <vector>

namespace kel
{
/**
    What one message under "/snapshot" asks of a snapshot manager, read once: the rows of the
    manager its address and arguments match, and, when its second word addresses snapshots, the
    rows of each snapshot it addresses, matched against the message without its first two words
    (the rest). The rows are matched once for the message, not once per snapshot; a place word
    with wildcards (as "/message/[1-9]/...") is matched once per place number, whatever the snapshots
    it is tried on (PlaceMatches).

    Reading it draws from the message's work budget (OscWorkBudget): the copy of the message a
    place row puts, and each place number matched.
*/
class OscSnapshotRequest
{
public:
    explicit OscSnapshotRequest(const OscMessage& message);
    OscSnapshotRequest(const OscSnapshotRequest&) = delete;
    OscSnapshotRequest& operator=(const OscSnapshotRequest&) = delete;

    const OscMessage& GetMessage() const noexcept { return message; }

    // The manager's rows, tried in this order.
    bool clear = false;
    /** "/snapshot/add" without an argument, and with one string (the name). */
    bool add = false;
    bool addNamed = false;
    /** "/snapshot/number" with one count. */
    bool number = false;
    bool indices = false;
    bool exportAll = false;
    bool import = false;
    /** "/snapshot/interpolate" with two indices, or two names, and a percentage. */
    bool interpolateByIndex = false;
    bool interpolateByName = false;

    //==============================================================================
    /** At least three words: the second addresses snapshots, by a number or by wildcards. */
    bool addressesSnapshots = false;
    bool byWildcard = false;
    /** Whether a second word without wildcards names an index (digits without a leading 0, at
        most 32 bits), and which. */
    bool hasIndex = false;
    unsigned long long index = 0;
    /** Whether the second word addresses the snapshot of that index: the word itself, or its
        pattern matched against the index's text (no draw: the caller draws per snapshot). */
    bool Addresses(unsigned int snapshotIndex) const;
    /** The bytes of the second word (what matching it against one index costs). */
    unsigned long long IndexWordBytes() const noexcept { return indexWord.GetLength(); }

    // Each addressed snapshot's rows, tried in this order.
    bool store = false;
    bool recall = false;
    bool exportOne = false;
    bool exportContent = false;
    /** "/copytoclipboard" without an argument, and with one string (the separator). */
    bool copy = false;
    bool copyWith = false;
    bool name = false;
    bool messageNumber = false;
    /** "/message/<j>/...": a message put in place j. */
    bool place = false;
    /** "/delete": tried after the other rows of every snapshot. */
    bool deleteOne = false;

    /** Whether a row makes state the snapshots keep (snapshots, contents, places, names). */
    bool MakesState() const noexcept
    {
        return add || addNamed || number || store || name || messageNumber || place;
    }

    /** The message's address without its first two words, without arguments (the arguments
        the rows take are the message's). */
    const OscMessage& GetRest() const noexcept { return rest; }
    /** With place: the message put in the place (the rest without its first two words; the
        address "/" when nothing follows). */
    const OscMessage& GetPlaced() const noexcept { return placed; }
    /** With place: whether the place word holds wildcards; without them, the place it names
        (0 for none: not a number as the count's text is written, or 0). */
    bool PlaceByWildcard() const noexcept { return placeByWildcard; }
    unsigned long long PlaceNumber() const noexcept { return placeNumber; }

    /** The owner's state a store puts in each snapshot, made once for the message. */
    OscBundle state;
    bool hasState = false;

    /** With a place word that holds wildcards: how many of the places 1 to count it matches.
        Each place number is matched once for the message; matching places not matched before
        draws from the budget first. */
    unsigned long CountPlaceMatches(unsigned long count);
    /** Whether place j (from 1, at most a count given to CountPlaceMatches) matches. */
    bool PlaceMatches(unsigned long j) const noexcept { return matched[j - 1] != 0; }

    /** The value of a word written as an unsigned number is written ("0", or digits without a
        leading 0) when it is at most maximum. */
    static bool NumberOf(const String& word, unsigned long long maximum, unsigned long long& value) noexcept;
    static bool HoldsWildcard(const String& word) noexcept;

private:
    const OscMessage& message;
    String indexWord;
    OscMessage rest{OscAddressPattern(String())};
    OscMessage placed{OscAddressPattern(String())};
    String placeWord;
    bool placeByWildcard = false;
    unsigned long long placeNumber = 0;
    /** Whether place j + 1 matches, for the places matched so far, and how many of the first j
        do (prefix counts, one more entry). */
    std::vector<char> matched;
    std::vector<unsigned long> matchedBefore{0};
};
} // namespace kel
