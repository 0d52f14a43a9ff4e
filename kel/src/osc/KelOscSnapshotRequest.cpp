/*
 * Turns one message into a set of flags saying which rows it asks for, so that the manager and
 * each addressed snapshot can act on it without matching addresses again. The constructor first
 * matches the whole address against the manager's rows, then, for three words or more, cuts off
 * the first two and matches what remains against the snapshot rows. Snapshots are then picked by
 * index through Addresses, and wildcard places are counted through CountPlaceMatches, whose
 * results are kept for the life of the request. Work that grows with the message or the number of
 * places is drawn from the budget before it is done.
 */
#include "osc/KelOscSnapshotRequest.h"

#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscWorkBudget.h"

#include <cstdint>

namespace kel
{
namespace
{
/** The addresses the rows are matched against, made once. */
struct RowAddresses
{
    OscAddress clear{"/snapshot/clear"};
    OscAddress add{"/snapshot/add"};
    OscAddress number{"/snapshot/number"};
    OscAddress indices{"/snapshot/indices"};
    OscAddress exportAll{"/snapshot/export"};
    OscAddress import{"/snapshot/import"};
    OscAddress interpolate{"/snapshot/interpolate"};

    // Relative to one snapshot: these are matched against the address without "/snapshot/<index>",
    // while those above are matched against the whole address.
    OscAddress store{"/store"};
    OscAddress save{"/save"};
    OscAddress recall{"/recall"};
    OscAddress load{"/load"};
    OscAddress exportOne{"/export"};
    OscAddress exportContent{"/export/content"};
    OscAddress copyToClipboard{"/copytoclipboard"};
    OscAddress name{"/name"};
    OscAddress message{"/message"};
    OscAddress messageNumber{"/message/number"};
    OscAddress deleteOne{"/delete"};

    static const RowAddresses& Get()
    {
        static const RowAddresses addresses;
        return addresses;
    }
};

bool hasNoArgument(const OscMessage& message) noexcept
{
    return message.GetNumArguments() == 0;
}

bool hasOneString(const OscMessage& message) noexcept
{
    return message.CheckArgumentsFormat("s", true);
}
} // namespace

bool OscSnapshotRequest::HoldsWildcard(const String& word) noexcept
{
    return word.ContainsAnyOf("*?{}[]");
}

// On false, value is left as it was, so callers rely on what it held before. "0" is accepted; "",
// "007" and "-1" are not.
bool OscSnapshotRequest::NumberOf(const String& word, unsigned long long maximum, unsigned long long& value) noexcept
{
    const std::string& text = word.GetStdString();
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    // v * 10 + digit stays at most maximum while v is below maximum / 10, or equal to it with a
    // digit at most maximum % 10.
    const unsigned long long tenth = maximum / 10;
    // For a maximum of 4294967295, tenth is 429496729 and lastDigit is 5: "4294967295" passes,
    // while a final 6 is refused before the multiplication, so v can't wrap.
    const unsigned long long lastDigit = maximum % 10;
    unsigned long long v = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<unsigned long long>(c - '0');
        if (v > tenth || (v == tenth && digit > lastDigit))
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// The message is kept by reference, so it must outlive the request.
OscSnapshotRequest::OscSnapshotRequest(const OscMessage& m) : message(m)
{
    const RowAddresses& a = RowAddresses::Get();
    const bool none = hasNoArgument(message);
    const bool oneString = hasOneString(message);
    clear = none && message.PatternMatches(a.clear);
    add = none && message.PatternMatches(a.add);
    addNamed = oneString && message.PatternMatches(a.add);
    number = message.CheckArgumentsFormat("u", true) && message.PatternMatches(a.number);
    // The one row here that takes any arguments; ProcessMessage pairs them with snapshots by
    // position and stops at the shorter of the two.
    indices = message.PatternMatches(a.indices);
    exportAll = oneString && message.PatternMatches(a.exportAll);
    import = oneString && message.PatternMatches(a.import);
    interpolateByIndex = message.CheckArgumentsFormat("uun", true) && message.PatternMatches(a.interpolate);
    interpolateByName = message.CheckArgumentsFormat("ssn", true) && message.PatternMatches(a.interpolate);

    const OscAddressPattern& pattern = message.GetPattern();
    // "/snapshot/clear" has two words and ends here, with the snapshot rows still false;
    // "/snapshot/3/store" goes on.
    if (pattern.GetNumComponents() < 3)
        return;
    addressesSnapshots = true;
    indexWord = pattern.GetComponents()[1];
    // A word holds wildcards only where its pattern does.
    byWildcard = pattern.HasWildcards() && HoldsWildcard(indexWord);
    // index stays 0 when the word is no number, and 0 is also a valid index, so hasIndex must be
    // tested first.
    hasIndex = !byWildcard && NumberOf(indexWord, UINT32_MAX, index);

    // The rows are matched once, on the rest's address (its arguments are the message's).
    OscAddressPattern restPattern = pattern;
    restPattern.TrimFirstPatterns(2);
    rest = OscMessage(std::move(restPattern));
    const bool restNone = hasNoArgument(message);
    const bool restOneString = hasOneString(message);
    // The rows are tested independently, so a rest with wildcards can set several at once; prepare
    // adds up the cost of each.
    store = restNone && (rest.PatternMatches(a.store) || rest.PatternMatches(a.save));
    recall = restNone && (rest.PatternMatches(a.recall) || rest.PatternMatches(a.load));
    exportOne = restOneString && rest.PatternMatches(a.exportOne);
    exportContent = restOneString && rest.PatternMatches(a.exportContent);
    copy = restNone && rest.PatternMatches(a.copyToClipboard);
    copyWith = restOneString && rest.PatternMatches(a.copyToClipboard);
    name = restOneString && rest.PatternMatches(a.name);
    messageNumber = message.CheckArgumentsFormat("u", true) && rest.PatternMatches(a.messageNumber);
    deleteOne = restNone && rest.PatternMatches(a.deleteOne);

    // "/message/j/...": message j takes what follows "/message/j" (made once for every snapshot
    // addressed); nothing following is the address "/", as the export writes a message of that
    // address.
    const OscAddressPattern& words = rest.GetPattern();
    // "/message/number" also gets this far, but "number" is no place number, so it leaves place
    // false.
    if (words.GetNumComponents() >= 2 && words.StartsWith(a.message))
    {
        placeWord = words.GetComponents()[1];
        placeByWildcard = words.HasWildcards() && HoldsWildcard(placeWord);
        if (!placeByWildcard && !NumberOf(placeWord, UINT64_MAX, placeNumber))
            placeNumber = 0;
        if (placeByWildcard || placeNumber != 0)
        {
            // Drawn before the copy below, which carries the arguments along with the address.
            OscWorkBudget::Draw(OscWorkBudget::HeldUnitsOf(message), [] { return String("reading a snapshot message"); });
            place = true;
            // Taken from the whole message because rest has no arguments:
            // "/snapshot/3/message/2/track/1/gain" gives "/track/1/gain".
            placed = message.WithFirstPatternsTrimmed(4);
        }
    }
}

bool OscSnapshotRequest::Addresses(unsigned int snapshotIndex) const
{
    if (!addressesSnapshots)
        return false;
    if (!byWildcard)
        return hasIndex && index == snapshotIndex;
    // Matched as text, not by value: "1*" addresses 1, 10 and 123.
    return OscAddressPattern::matchOscPattern(indexWord, String(snapshotIndex));
}

// Only places beyond those already known are matched. With "[1-3]" and a count of 5, matchedBefore
// becomes 0 1 2 3 3 3; a later count of 2 returns 2 with no draw, and a count of 7 tries just 6
// and 7.
unsigned long OscSnapshotRequest::CountPlaceMatches(unsigned long count)
{
    const unsigned long known = static_cast<unsigned long>(matched.size());
    if (count > known)
    {
        const unsigned long more = count - known;
        OscWorkBudget::Draw(OscWorkBudget::Product(more, OscWorkBudget::matchPerTry
                                                             + OscWorkBudget::matchPerByte * placeWord.GetLength()),
                            [&] {
                                const unsigned long length = placeWord.GetLength();
                                return String("matching a place pattern of ")
                                       << String(length) << (length == 1 ? " byte at " : " bytes at ") << String(more)
                                       << (more == 1 ? " place" : " places");
                            });
        matched.reserve(count);
        // One entry more than matched, since entry 0 is the count for no places; it also gives
        // back() a value on the first pass.
        matchedBefore.reserve(count + 1);
        for (unsigned long j = known + 1; j <= count; ++j)
        {
            const bool match = OscAddressPattern::matchOscPattern(placeWord, String(j));
            matched.push_back(match ? 1 : 0);
            matchedBefore.push_back(matchedBefore.back() + (match ? 1 : 0));
        }
    }
    return matchedBefore[count];
}
} // namespace kel
