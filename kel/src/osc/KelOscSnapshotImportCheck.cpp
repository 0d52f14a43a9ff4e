/*
 * Plays the messages of a bundle on a model that holds only the sizes of the snapshots, so that a
 * replay can be refused before it changes anything. The constructor takes the model from the
 * manager; Check then walks the bundle in order, and a message under "/snapshot" changes counts,
 * bytes and indices as its rows would. Work is kept in two ways: Draw is used for what the check
 * itself does now, while add gathers in units what the replay will spend later. The model lasts
 * from message to message, so a snapshot that one message adds can be addressed by the next.
 */
#include "osc/KelOscSnapshotImportCheck.h"

#include "common/KelLocation.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscSnapshotRequest.h"
#include "osc/KelOscWorkBudget.h"

#include <algorithm>

namespace kel
{
namespace
{
using W = OscWorkBudget;

/** The bytes a new snapshot's name ("untitled " and its index) is counted for. */
constexpr unsigned long long untitledBytes = 14;

// Clamps instead of wrapping: with 32 bits, 4294967296 becomes 4294967295, where a plain cast
// would give 0 and count a huge message as an empty one.
unsigned int narrowed(unsigned long long value) noexcept
{
    return static_cast<unsigned int>(std::min<unsigned long long>(value, ~0u));
}

} // namespace

// Copies sizes, not messages. The source pointers are the manager's own snapshots, read again
// later by place and recall rows, so the check must be over before the manager changes or deletes
// a snapshot.
OscSnapshotImportCheck::OscSnapshotImportCheck(const OscSnapshotManager& m) : manager(m)
{
    W::Draw(W::Product(W::perSnapshotVisited * 4, manager.snapshots.Size()),
            [] { return String("looking at the snapshots"); });
    snapshots.reserve(manager.snapshots.Size());
    for (const OscSnapshotManager::OneSnapshot* held : manager.snapshots)
    {
        Snapshot snapshot;
        snapshot.index = held->GetIndex();
        snapshot.count = held->GetContent().GetNumElements();
        snapshot.contentBytes = held->GetContentBytes();
        snapshot.arguments = held->GetContentArguments();
        snapshot.nameBytes = held->GetName().GetLength();
        snapshot.source = held;
        // Left unread, because only a recall or a place row needs it. This is the one place that
        // sets it to false, and source is set here too, which patternBytesOf relies on.
        snapshot.patternKnown = false;
        snapshots.push_back(std::move(snapshot));
    }
    numMessages = manager.numMessages;
    numBytes = manager.numBytes;
    rebuildIndices();
}

void OscSnapshotImportCheck::Check(const OscBundle& bundle)
{
    checkBundle(bundle);
}

// Goes into a nested bundle at the point where it stands, since the effect of a row depends on the
// snapshots that the rows before it left.
void OscSnapshotImportCheck::checkBundle(const OscBundle& bundle)
{
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (const OscBundle* nested = bundle[i].GetBundle())
            checkBundle(*nested);
        else if (const OscMessage* message = bundle[i].GetMessage())
            checkMessage(*message);
    }
}

// Only gathers: the sum is compared with what is left in checkTotals, so nothing is raised here.
void OscSnapshotImportCheck::add(unsigned long long more) noexcept
{
    units = W::Sum(units, more);
}

// A message under "/set" is counted once as it stands and once more without the first component:
// "/set/snapshot/add" adds its own units, then those of "/snapshot/add", and raises numChecked by
// 2. The recursion ends because a level takes one component away and at least two are needed to go
// on.
void OscSnapshotImportCheck::checkMessage(const OscMessage& message)
{
    ++numChecked;
    add(W::HandledUnitsOf(message));
    // As the common messages are dispatched: "/preset" first, then "/snapshot", and a message
    // under "/set" again without it.
    const OscAddressPattern& pattern = message.GetPattern();
    if (pattern.StartsWith(CommonPatterns::preset()))
    {
        // A save writes a file.
        if (OscInterface::IsPresetSave(message))
            checkFiles(1);
        return;
    }
    if (pattern.StartsWith(CommonPatterns::snapshot()))
        checkSnapshotMessage(message);
    else if (!(message.GetNumArguments() == 0 && pattern.StartsWith(CommonPatterns::post()))
             && pattern.GetNumComponents() >= 2 && pattern.StartsWith(CommonPatterns::set()))
    {
        // The level's copy, made here as the replay will make it: drawn now, and again by the replay.
        const unsigned long long level = W::SetLevelUnitsOf(message);
        W::Draw(level, [] { return String("looking at the message without \"/set\""); });
        add(level);
        checkMessage(message.WithFirstPatternsTrimmed(1));
    }
    checkTotals();
}

void OscSnapshotImportCheck::checkTotals()
{
    if (numMessages > OscSnapshotManager::maximumNumMessages)
        throw Exception(String("too many messages for the snapshots: ")
                            << String(numMessages) << " (the snapshots hold at most "
                            << String(OscSnapshotManager::maximumNumMessages) << " messages together)",
                        KEL_LOCATION("KelOscSnapshotManager", 518), true, false);
    if (numBytes > OscSnapshotManager::maximumNumBytes)
        throw Exception(String("too many bytes for the snapshots: ")
                            << String(numBytes) << " (the snapshots hold at most "
                            << String(OscSnapshotManager::maximumNumBytes) << " bytes together)",
                        KEL_LOCATION("KelOscSnapshotManager", 519), true, false);
    // The units are the sum over the messages so far, so the whole sum is required again at each
    // message. Drawing it here would charge the earlier messages once more every time.
    W::Require(units, [&] {
        return String("replaying ") << String(numChecked) << (numChecked == 1 ? " message" : " messages")
                                    << " into the snapshots";
    });
}

// The sizes of the state are filled in together with the bundle, so a caller has to call this
// before it reads stateBytes, stateArguments or statePatternBytes.
const OscBundle& OscSnapshotImportCheck::state()
{
    if (!hasState)
    {
        stateBundle = manager.owner->GetStateAsOscBundle();
        stateBytes = W::ContentBytesOf(stateBundle);
        stateArguments = W::ArgumentsOf(stateBundle);
        statePatternBytes = W::PatternBytesOf(stateBundle);
        // Set last, so that a call that raises on the way leaves the state to be made again by the
        // next one.
        hasState = true;
    }
    return stateBundle;
}

// Gives the new snapshot the smallest free index, for example 3 when 1, 2 and 4 are used, and adds
// its content and name to the totals. The arguments stay 0 here; the caller sets them after adding
// a stored state.
void OscSnapshotImportCheck::append(unsigned long long count, unsigned long long contentBytes,
                                    unsigned long long nameBytes, bool stored)
{
    Snapshot snapshot;
    snapshot.index = freeIndices.SmallestFree();
    snapshot.count = count;
    snapshot.contentBytes = contentBytes;
    snapshot.nameBytes = nameBytes;
    snapshot.stored = stored;
    snapshot.patternBytes = stored ? statePatternBytes : 0;
    freeIndices.Take(snapshot.index);
    snapshots.push_back(std::move(snapshot));
    numMessages = W::Sum(numMessages, count);
    numBytes = W::Sum(numBytes, W::Sum(contentBytes, nameBytes));
    byIndexValid = false;
}

// The positions must be ascending and without duplicates: next moves on only when its position is
// met, so one out of order would never be met and its snapshot would stay. Of five snapshots with
// positions 1 and 3 removed, those at 0, 2 and 4 end at 0, 1 and 2.
void OscSnapshotImportCheck::removeFrom(const std::vector<unsigned long>& positions)
{
    add(W::Product(W::perSnapshotVisited, snapshots.size()));
    unsigned long kept = 0;
    unsigned long next = 0;
    for (unsigned long position = 0; position < snapshots.size(); ++position)
    {
        if (next < positions.size() && positions[next] == position)
        {
            ++next;
            const Snapshot& gone = snapshots[position];
            add(W::Sum(W::perSnapshot, W::Product(W::freedPerMessage, gone.count)));
            numMessages -= gone.count;
            numBytes -= gone.contentBytes + gone.nameBytes;
            continue;
        }
        // Skipped until something is removed: moving a snapshot onto itself could leave its
        // messageSizes in an unspecified state.
        if (kept != position)
            snapshots[kept] = std::move(snapshots[position]);
        ++kept;
    }
    snapshots.resize(kept);
    rebuildIndices();
}

// The free indices cannot give a single one back, and two snapshots may share an index after
// "/snapshot/indices", so the set is cleared and filled again from the snapshots that remain.
void OscSnapshotImportCheck::rebuildIndices()
{
    W::Draw(W::Product(W::perSnapshotVisited, snapshots.size()), [] { return String("looking at the snapshots"); });
    freeIndices.Clear();
    for (const Snapshot& snapshot : snapshots)
        freeIndices.Take(snapshot.index);
    byIndexValid = false;
}

void OscSnapshotImportCheck::addressed(const OscSnapshotRequest& request, std::vector<unsigned long>& targets)
{
    targets.clear();
    if (!request.addressesSnapshots)
        return;
    if (request.byWildcard)
    {
        // Drawn now, and again by the replay.
        const unsigned long long matching = W::Product(
            snapshots.size(), W::perSnapshotVisited + W::matchPerTry + W::matchPerByte * request.IndexWordBytes());
        W::Draw(matching, [&] { return String("matching ") << String(snapshots.size()) << " snapshots"; });
        add(matching);
        for (unsigned long position = 0; position < snapshots.size(); ++position)
            if (request.Addresses(snapshots[position].index))
                targets.push_back(position);
        return;
    }
    if (!request.hasIndex)
        return;
    if (!byIndexValid)
    {
        const unsigned long long ordering = W::Product(W::perSnapshotVisited * 8, snapshots.size());
        W::Draw(ordering, [] { return String("ordering the snapshots"); });
        add(ordering);
        byIndex.resize(snapshots.size());
        for (unsigned long position = 0; position < byIndex.size(); ++position)
            byIndex[position] = position;
        std::stable_sort(byIndex.begin(), byIndex.end(),
                         [&](unsigned long a, unsigned long b) { return snapshots[a].index < snapshots[b].index; });
        byIndexValid = true;
    }
    // Several snapshots may have the same index, so the whole run of equal ones is taken. With
    // indices 3, 1, 3 the order is positions 1, 0, 2; asking for 3 starts at the second entry and
    // gives positions 0 and 2.
    const auto first = std::lower_bound(byIndex.begin(), byIndex.end(), request.index,
                                        [&](unsigned long position, unsigned long long value) {
                                            return snapshots[position].index < value;
                                        });
    for (auto at = first; at != byIndex.end() && snapshots[*at].index == request.index; ++at)
        targets.push_back(*at);
    std::sort(targets.begin(), targets.end());
}

// The size of the vector tells whether the messages were read already. A row that replaces the
// whole content must therefore clear messageSizes, even when the new count equals the old one, or
// the sizes of the former messages would be used.
std::vector<OscSnapshotImportCheck::Sizes>& OscSnapshotImportCheck::messageSizesOf(Snapshot& snapshot)
{
    if (snapshot.messageSizes.size() == snapshot.count)
        return snapshot.messageSizes;
    W::Draw(W::Product(W::perSnapshotVisited * 2, snapshot.count), [] { return String("reading a snapshot"); });
    const OscBundle* content = snapshot.source != nullptr ? &snapshot.source->GetContent()
                               : snapshot.stored           ? &state()
                                                           : nullptr;
    Sizes place;
    // A place takes 12 bytes: 4 for the size ahead of a bundle element, 4 for the padded "/" and 4
    // for the padded empty type tag. Messages without a content to read keep this size.
    place.bytes = static_cast<unsigned int>(OscSnapshotManager::placeBytes);
    snapshot.messageSizes.assign(snapshot.count, place);
    unsigned long long patternBytes = 0;
    if (content != nullptr)
        for (unsigned long j = 0; j < snapshot.count && j < content->GetNumElements(); ++j)
        {
            Sizes& sizes = snapshot.messageSizes[j];
            sizes.bytes = narrowed(W::ElementBytesOf((*content)[j]));
            sizes.arguments = narrowed(W::ArgumentsOf((*content)[j]));
            sizes.patternBytes = narrowed(W::PatternBytesOf((*content)[j]));
            patternBytes += sizes.patternBytes;
        }
    snapshot.patternBytes = patternBytes;
    snapshot.patternKnown = true;
    return snapshot.messageSizes;
}

// Reads through source without a test, as patternKnown is false only for a snapshot still taken
// from the manager. The rows that set source to null set patternKnown to true.
unsigned long long OscSnapshotImportCheck::patternBytesOf(Snapshot& snapshot)
{
    if (!snapshot.patternKnown)
    {
        W::Draw(W::Product(W::perSnapshotVisited, snapshot.count), [] { return String("reading a snapshot"); });
        snapshot.patternBytes = W::PatternBytesOf(snapshot.source->GetContent());
        snapshot.patternKnown = true;
    }
    return snapshot.patternBytes;
}

unsigned long long OscSnapshotImportCheck::exportAllUnits() const noexcept
{
    unsigned long long arguments = 0;
    for (const Snapshot& snapshot : snapshots)
        arguments = W::Sum(arguments, snapshot.arguments);
    return OscSnapshotManager::ExportUnitsOf(snapshots.size(), numMessages, arguments, numBytes, true);
}

void OscSnapshotImportCheck::checkFiles(unsigned long long more)
{
    // The running sum is checked, not the new files alone: three messages that write one file each
    // ask for 1, 2 and then 3.
    files = W::Sum(files, more);
    W::CheckFiles(files);
}

// The rows are tested one after another and not as alternatives, since a request may ask for
// several. Their order matters: a clear empties the model before an add, and the snapshots just
// added can be addressed by the rows that follow.
void OscSnapshotImportCheck::checkSnapshotMessage(const OscMessage& message)
{
    // What reading the request draws now, the replay draws again.
    const unsigned long long drawnBefore = W::Drawn();
    OscSnapshotRequest request(message);
    add(W::Drawn() - drawnBefore);
    if (request.clear)
    {
        add(W::Sum(W::Product(W::perSnapshot, snapshots.size()), W::Product(W::freedPerMessage, numMessages)));
        snapshots.clear();
        numMessages = 0;
        numBytes = 0;
        rebuildIndices();
    }
    // The unnamed snapshot comes first, so with none held it gets index 1 and the named one index
    // 2.
    for (const bool named : {false, true})
    {
        if (!(named ? request.addNamed : request.add))
            continue;
        OscSnapshotManager::checkNumSnapshots(snapshots.size() + 1ull, 505);
        const unsigned long long stateCount = state().GetNumElements();
        const unsigned long long nameBytes = named ? message.GetArgument(0).GetStringValue().GetLength() : 0;
        add(W::Sum(W::Sum(W::perSnapshot, W::KeptUnits(stateCount, stateArguments, stateBytes)),
                   W::Product(W::heldPerByte, nameBytes)));
        append(stateCount, stateBytes, named ? nameBytes : untitledBytes, true);
        snapshots.back().arguments = stateArguments;
    }
    if (request.number)
    {
        const unsigned long long count = message.GetArgument(0).GetUnsignedInt64Value();
        // Has to come before the loop below, which makes one entry for each missing snapshot and
        // would otherwise run as long as the count says.
        OscSnapshotManager::checkNumSnapshots(count, 505);
        if (count > snapshots.size())
        {
            add(W::Product(W::perSnapshot, count - snapshots.size()));
            while (snapshots.size() < count)
                append(0, 0, untitledBytes, false);
        }
        else if (count < snapshots.size())
        {
            // Shrinking drops the last snapshots by position, whatever their index: 2 with five
            // held removes positions 2, 3 and 4.
            std::vector<unsigned long> gone;
            for (unsigned long position = static_cast<unsigned long>(count); position < snapshots.size(); ++position)
                gone.push_back(position);
            removeFrom(gone);
        }
    }
    if (request.indices)
    {
        add(W::Product(W::perSnapshot, snapshots.size()));
        const Vector<int> values = message.GetArgumentsAsIntArray();
        // Values beyond the snapshots are ignored, and snapshots beyond the values keep their
        // index. A value of -1 becomes the largest unsigned int, which the free indices do not
        // follow.
        for (unsigned long k = 0; k < values.Size() && k < snapshots.size(); ++k)
            snapshots[k].index = static_cast<unsigned int>(values[k]);
        rebuildIndices();
    }
    if (request.exportAll || request.exportOne || request.exportContent)
        add(W::Product(W::namedPerByte, message.GetArgument(0).GetStringValue().GetLength()));
    if (request.exportAll)
    {
        checkFiles(1);
        add(exportAllUnits());
    }
    std::vector<unsigned long> targets;
    addressed(request, targets);
    if (!targets.empty())
        checkRows(request, targets);
    if (request.deleteOne && !snapshots.empty())
    {
        // The deletion comes after the other rows, so a snapshot that is both stored and deleted
        // by one message is counted for both. The positions are looked up again, which counts a
        // wildcard's matching a second time.
        addressed(request, targets);
        if (!targets.empty())
            removeFrom(targets);
    }
}

// Follows the rows in the same order as OneSnapshot::process does, so that a row meets the sizes
// the earlier ones left: a store with a recall counts the recall of the new state. A change to the
// order there has to be made here too.
void OscSnapshotImportCheck::checkRows(OscSnapshotRequest& request, std::vector<unsigned long>& targets)
{
    const OscMessage& arguments = request.GetMessage();
    // Every file the rows write, before any is.
    if (request.exportOne || request.exportContent)
        checkFiles(W::Product(targets.size(), (request.exportOne ? 1 : 0) + (request.exportContent ? 1 : 0)));
    for (const unsigned long position : targets)
    {
        Snapshot& snapshot = snapshots[position];
        if (request.store)
        {
            const unsigned long long stateCount = state().GetNumElements();
            add(W::Sum(W::KeptUnits(stateCount, stateArguments, stateBytes),
                       W::Product(W::freedPerMessage, snapshot.count)));
            snapshot.arguments = stateArguments;
            // The old share is taken off before the new one is added: 100 messages in total, 30 of
            // them here, and a state of 40 give 110.
            numMessages = numMessages - snapshot.count + stateCount;
            numBytes = numBytes - snapshot.contentBytes + stateBytes;
            snapshot.count = stateCount;
            snapshot.contentBytes = stateBytes;
            snapshot.source = nullptr;
            snapshot.stored = true;
            snapshot.patternBytes = statePatternBytes;
            snapshot.patternKnown = true;
            snapshot.messageSizes.clear();
        }
        if (request.recall)
        {
            add(W::Sum(W::HeldUnits(snapshot.count, snapshot.arguments, snapshot.contentBytes),
                       W::HandledUnits(snapshot.count, snapshot.arguments, snapshot.contentBytes)));
            // Stored addresses that hold wildcards are matched again (a state stored by the same
            // message holds none).
            if (!request.store)
                add(W::Product(W::handledPerPatternByte, patternBytesOf(snapshot)));
        }
        if (request.exportOne)
            add(OscSnapshotManager::ExportUnitsOf(1, snapshot.count, snapshot.arguments,
                                                  W::Sum(snapshot.contentBytes, snapshot.nameBytes), false));
        if (request.exportContent)
            add(W::WrittenUnits(snapshot.count, snapshot.arguments, snapshot.contentBytes));
        if (request.copy || request.copyWith)
            add(W::WrittenUnits(snapshot.count, snapshot.arguments, snapshot.contentBytes));
        if (request.name)
        {
            const unsigned long long nameBytes = arguments.GetArgument(0).GetStringValue().GetLength();
            add(W::Product(W::heldPerByte, nameBytes));
            numBytes = numBytes - snapshot.nameBytes + nameBytes;
            snapshot.nameBytes = nameBytes;
        }
        if (request.messageNumber)
        {
            // The count as given: the totals saturate past what any bound allows.
            const unsigned long long count = arguments.GetArgument(0).GetUnsignedInt64Value();
            add(W::Sum(W::Product(count, W::perPlace),
                       W::Product(W::freedPerMessage, snapshot.count)));
            numMessages = W::Sum(numMessages - snapshot.count, count);
            numBytes = W::Sum(numBytes - snapshot.contentBytes, W::Product(count, OscSnapshotManager::placeBytes));
            // No snapshot holds more than the messages bound: the places are not followed then.
            if (count > OscSnapshotManager::maximumNumMessages)
                checkTotals();
            snapshot.count = count;
            // The count is within the messages bound by now, since numMessages includes it and
            // checkTotals has raised for a larger one, so the plain product is enough.
            snapshot.contentBytes = count * OscSnapshotManager::placeBytes;
            snapshot.arguments = 0;
            snapshot.patternBytes = 0;
            snapshot.patternKnown = true;
            snapshot.source = nullptr;
            snapshot.stored = false;
            snapshot.messageSizes.clear();
        }
        if (request.place)
        {
            const OscMessage& placed = request.GetPlaced();
            Sizes next;
            next.bytes = narrowed(4 + W::BytesOf(placed));
            next.arguments = narrowed(placed.GetNumArguments());
            next.patternBytes = narrowed(W::PatternBytesOf(placed));
            const unsigned long long filledUnits = W::freedPerMessage + W::KeptUnitsOf(placed);
            // Puts the message in place j, counted from 1, and moves the totals by the difference:
            // a message of 40 bytes in a place of 12 raises numBytes by 28. Keeping the new sizes
            // in the entry lets a later message that replaces it take off 40, not 12.
            const auto fill = [&](unsigned long long j) {
                // Has to come first: the first reading sets the snapshot's patternBytes afresh and
                // would overwrite the difference added below.
                Sizes& old = messageSizesOf(snapshot)[static_cast<size_t>(j - 1)];
                add(filledUnits);
                numBytes = numBytes - old.bytes + next.bytes;
                snapshot.contentBytes = snapshot.contentBytes - old.bytes + next.bytes;
                snapshot.arguments = snapshot.arguments - old.arguments + next.arguments;
                snapshot.patternBytes = snapshot.patternBytes - old.patternBytes + next.patternBytes;
                old = next;
            };
            if (!request.PlaceByWildcard())
            {
                const unsigned long long j = request.PlaceNumber();
                if (j >= 1 && j <= snapshot.count)
                    fill(j);
            }
            else
            {
                // Every message is looked at, but places this message made.
                if (!request.messageNumber)
                    add(W::Product(W::perSnapshotVisited, snapshot.count));
                // The matching drawn now (for the places not matched yet), the replay draws again.
                const unsigned long long drawnBefore = W::Drawn();
                const unsigned long matches = request.CountPlaceMatches(static_cast<unsigned long>(snapshot.count));
                add(W::Drawn() - drawnBefore);
                if (matches > 0)
                    for (unsigned long j = 1; j <= snapshot.count; ++j)
                        if (request.PlaceMatches(j))
                            fill(j);
            }
        }
    }
}
} // namespace kel
