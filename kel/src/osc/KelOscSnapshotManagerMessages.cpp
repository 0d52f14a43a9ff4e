// The "/snapshot" messages of OscSnapshotManager: what each asks is read once
// (OscSnapshotRequest), checked and drawn from the message's work budget for every snapshot it
// addresses, then done.

#include "osc/KelOscSnapshotManager.h"

#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscPresetManager.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscSnapshotRequest.h"
#include "osc/KelOscSnapshotRollback.h"
#include "osc/KelOscWorkBudget.h"

#include <algorithm>
#include <optional>

namespace kel
{
namespace
{
using W = OscWorkBudget;

/** What the rows of a request do to the snapshots it addresses, counted for the message. */
struct Counts
{
    unsigned long stores = 0, recalls = 0, exports = 0, copies = 0, names = 0, sized = 0, filled = 0;

    String Describe() const
    {
        String text;
        const auto part = [&](unsigned long count, const char* what) {
            if (count == 0)
                return;
            if (text.IsNotEmpty())
                text << ", ";
            text << what << " " << String(count) << (count == 1 ? " snapshot" : " snapshots");
        };
        part(stores, "storing the state in");
        part(recalls, "recalling");
        part(exports, "exporting");
        part(copies, "copying");
        part(names, "naming");
        part(sized, "making places in");
        if (filled > 0)
            text << (text.IsNotEmpty() ? ", " : "") << "filling " << String(filled) << " places";
        return text;
    }
};
} // namespace

void OscSnapshotManager::prepare(OscSnapshotRequest& request, const Vector<unsigned long>& positions)
{
    // The totals as each row of each snapshot leaves them, in the order they act.
    unsigned long long messages = numMessages;
    unsigned long long bytes = numBytes;
    unsigned long long drawn = 0;
    unsigned long long required = 0;
    Counts counts;
    const OscMessage& arguments = request.GetMessage();
    // A name that gives no file is refused before any snapshot is looked at.
    if (request.exportOne || request.exportContent)
        File::CheckHasFileName(arguments.GetArgument(0).GetStringValue());
    const auto checkRoom = [&](unsigned long long oldCount, unsigned long long newCount, unsigned long long oldBytes,
                               unsigned long long newBytes, unsigned long line) {
        const unsigned long long others = messages - oldCount;
        const unsigned long room = maximumNumMessages - static_cast<unsigned long>(std::min<unsigned long long>(
                                                            others, maximumNumMessages));
        if (newCount > room)
            throw Exception(String("too many messages for a snapshot: ")
                                << String(newCount) << " (at most " << String(room) << ", the snapshots hold at most "
                                << String(maximumNumMessages) << " messages together)",
                            KEL_LOCATION("KelOscSnapshotManager", line), true, false);
        const unsigned long long otherBytes = bytes - oldBytes;
        const unsigned long long byteRoom = maximumNumBytes - std::min(otherBytes, maximumNumBytes);
        if (newBytes > byteRoom)
            throw Exception(String("too many bytes for a snapshot: ")
                                << String(newBytes) << " (at most " << String(byteRoom) << ", the snapshots hold at most "
                                << String(maximumNumBytes) << " bytes together)",
                            KEL_LOCATION("KelOscSnapshotManager", line), true, false);
        messages = others + newCount;
        bytes = otherBytes + newBytes;
    };

    for (const unsigned long position : positions)
    {
        const OneSnapshot& snapshot = *snapshots[position];
        unsigned long long count = snapshot.content.GetNumElements();
        unsigned long long contentBytes = snapshot.contentBytes;
        unsigned long long contentArguments = snapshot.contentArguments;
        // Whether the content is places made by this message (their bytes known without reading).
        bool places = false;
        if (request.store)
        {
            if (!request.hasState)
            {
                request.state = owner->GetStateAsOscBundle();
                request.hasState = true;
            }
            const unsigned long long stateCount = request.state.GetNumElements();
            const unsigned long long stateBytes = W::ContentBytesOf(request.state);
            const unsigned long long stateArguments = W::ArgumentsOf(request.state);
            checkRoom(count, stateCount, contentBytes, stateBytes, 184);
            drawn = W::Sum(drawn, W::Sum(W::KeptUnits(stateCount, stateArguments, stateBytes),
                                         W::Product(W::freedPerMessage, count)));
            count = stateCount;
            contentBytes = stateBytes;
            contentArguments = stateArguments;
            ++counts.stores;
        }
        if (request.recall)
        {
            // Drawn as the replay runs: needed before the first recall starts.
            required = W::Sum(required, W::Sum(W::HeldUnits(count, contentArguments, contentBytes),
                                               W::HandledUnits(count, contentArguments, contentBytes)));
            // The stored addresses that hold wildcards are matched again when handled (a state
            // stored by this message holds none).
            if (!request.store)
                required = W::Sum(required, W::Product(W::handledPerPatternByte, W::PatternBytesOf(snapshot.content)));
            ++counts.recalls;
        }
        if (request.exportOne)
        {
            drawn = W::Sum(drawn, ExportUnitsOf(1, count, contentArguments, contentBytes + snapshot.name.GetLength(), false));
            ++counts.exports;
        }
        if (request.exportContent)
        {
            drawn = W::Sum(drawn, W::WrittenUnits(count, contentArguments, contentBytes));
            ++counts.exports;
        }
        if (request.copy || request.copyWith)
        {
            drawn = W::Sum(drawn, W::WrittenUnits(count, contentArguments, contentBytes));
            ++counts.copies;
        }
        if (request.name)
        {
            const unsigned long long nameBytes = arguments.GetArgument(0).GetStringValue().GetLength();
            checkRoom(0, 0, snapshot.name.GetLength(), nameBytes, 219);
            drawn = W::Sum(drawn, W::Product(W::heldPerByte, nameBytes));
            ++counts.names;
        }
        if (request.messageNumber)
        {
            const unsigned long long made = arguments.GetArgument(0).GetUnsignedInt64Value();
            checkRoom(count, made, contentBytes, W::Product(made, placeBytes), 118);
            drawn = W::Sum(drawn, W::Sum(W::Product(made, W::perPlace), W::Product(W::freedPerMessage, count)));
            count = made;
            contentBytes = made * placeBytes;
            contentArguments = 0;
            places = true;
            ++counts.sized;
        }
        if (request.place)
        {
            // The content the place rows meet: places this message made, the state it stored, or
            // the snapshot's own.
            const OscBundle& source = request.store && !places ? request.state : snapshot.content;
            const unsigned long long newBytes = 4 + W::BytesOf(request.GetPlaced());
            unsigned long long filled = 0;
            unsigned long long oldBytes = 0;
            if (!request.PlaceByWildcard())
            {
                const unsigned long long j = request.PlaceNumber();
                if (j >= 1 && j <= count)
                {
                    filled = 1;
                    oldBytes = places ? placeBytes : W::ElementBytesOf(source[static_cast<unsigned long>(j - 1)]);
                }
            }
            else
            {
                filled = request.CountPlaceMatches(static_cast<unsigned long>(count));
                if (places)
                    oldBytes = filled * placeBytes;
                else
                {
                    drawn = W::Sum(drawn, W::Product(W::perSnapshotVisited, count));
                    for (unsigned long j = 1; j <= count; ++j)
                        if (request.PlaceMatches(j))
                            oldBytes += W::ElementBytesOf(source[j - 1]);
                }
            }
            // The snapshot keeps its number of messages; the filled places' bytes change.
            checkRoom(count, count, oldBytes, W::Product(filled, newBytes), 256);
            drawn = W::Sum(drawn, W::Product(filled, W::freedPerMessage + W::KeptUnitsOf(request.GetPlaced())));
            counts.filled += static_cast<unsigned long>(filled);
        }
    }
    // The files are counted apart (each one's messages and bytes drawn above).
    W::CheckFiles(counts.exports);
    W::Require(W::Sum(drawn, required), [&] { return counts.Describe(); });
    W::Draw(drawn, [&] { return counts.Describe(); });
    W::CountFiles(counts.exports);
}

//==============================================================================
bool OscSnapshotManager::ProcessMessage(const OscMessage& message, const MessageFlag&)
{
    if (!message.GetPattern().StartsWith(CommonPatterns::snapshot()))
        return false;
    rollback->Begin();

    OscSnapshotRequest request(message);
    bool handled = false;
    const unsigned long long madeBefore = madeBytes;
    // The name of a file to write, before any copy of it is made.
    if (request.exportAll || request.exportOne || request.exportContent)
        W::Draw(W::Product(W::namedPerByte, message.GetArgument(0).GetStringValue().GetLength()),
                [] { return String("naming a file"); });

    if (request.clear)
    {
        Clear();
        handled = true;
    }
    if (request.add)
    {
        AddNewSnapshot(true);
        handled = true;
    }
    if (request.addNamed)
    {
        AddNewSnapshot(true);
        const String& name = message.GetArgument(0).GetStringValue();
        OneSnapshot& added = *snapshots[snapshots.Size() - 1];
        checkNumBytes(added.name.GetLength(), name.GetLength(), 220);
        W::Draw(W::Product(W::heldPerByte, name.GetLength()), [] { return String("naming a snapshot"); });
        // In place of the name it was made with: only the bytes beyond it earn.
        const unsigned long long longer = name.GetLength() - std::min(name.GetLength(), added.name.GetLength());
        added.setName(name);
        earn(W::Product(W::heldPerByte, longer), longer);
        notify();
        handled = true;
    }
    if (request.number)
    {
        setNumSnapshots(message.GetArgument(0).GetUnsignedInt64Value());
        handled = true;
    }
    if (request.indices)
    {
        // Only the positions that have a value change; the export writes one per snapshot.
        W::Draw(W::Product(W::perSnapshot, snapshots.Size()), [&] {
            return String("numbering ") << String(snapshots.Size()) << " snapshots";
        });
        const Vector<int> values = message.GetArgumentsAsIntArray();
        rollback->ChangingList();
        for (unsigned long k = 0; k < values.Size() && k < snapshots.Size(); ++k)
            snapshots[k]->setIndex(static_cast<unsigned int>(values[k]));
        rebuildIndices();
        handled = true;
    }
    if (request.exportAll)
    {
        File::CheckHasFileName(message.GetArgument(0).GetStringValue());
        exportAllToFile(File::CleanPresetFilenameFromMaxMSP(message.GetArgument(0).GetStringValue()));
        handled = true;
    }
    if (request.import)
    {
        const File file = OscPresetManager::FindFileToLoad(message.GetArgument(0).GetStringValue());
        W::AddLoadedFile(file.GetSize(), file.GetFullPathName());
        const OscBundle imported = OscBundle::CreateFrom(file);
        CheckImport(imported);
        const OscReplayGuard guard;
        owner->processBundle(imported, MessageFlag(0));
        handled = true;
    }
    if (request.interpolateByIndex)
    {
        Interpolate(static_cast<unsigned long>(message.GetArgument(0).GetUnsignedIntValue()),
                    static_cast<unsigned long>(message.GetArgument(1).GetUnsignedIntValue()),
                    message.GetArgument(2).GetDoubleValue());
        handled = true;
    }
    if (request.interpolateByName)
    {
        Interpolate(message.GetArgument(0).GetStringValue(), message.GetArgument(1).GetStringValue(),
                    message.GetArgument(2).GetDoubleValue());
        handled = true;
    }

    // Each snapshot the message addresses, in position order, checked and drawn for first. When
    // what one does changes the list, the later positions are looked at again.
    Vector<unsigned long> positions;
    addressedPositions(request, positions);
    const unsigned long long addressedAt = listChanges;
    if (positions.IsNotEmpty())
    {
        prepare(request, positions);
        bool snapshotHandled = false;
        // Several snapshots changed by one message are told of once.
        std::optional<HeldNotices> held;
        if (positions.Size() > 1)
            held.emplace(*this);
        // Several snapshots recalled for one message are one replay, bounded as a whole.
        std::optional<OscReplayGuard> fanOut;
        if (positions.Size() > 1 && !OscReplayGuard::IsReplaying())
            fanOut.emplace(OscReplayGuard::FanOut{});
        for (const unsigned long position : positions)
        {
            if (position >= snapshots.Size()
                || (listChanges != addressedAt && !request.Addresses(snapshots[position]->index)))
                continue;
            if (snapshots[position]->process(request))
                snapshotHandled = true;
        }
        if (snapshotHandled)
        {
            handled = true;
            notify();
        }
        held.reset();
    }

    // The snapshots it deletes, all at once.
    if (request.deleteOne && snapshots.Size() > 0)
    {
        if (listChanges != addressedAt)
            addressedPositions(request, positions);
        if (positions.IsNotEmpty())
        {
            deleteSnapshots(positions);
            notify();
            handled = true;
        }
    }

    // The rows that made state beyond what they replaced: their handling is part of its making.
    if (handled && request.MakesState() && madeBytes != madeBefore)
        earn(W::HandledUnitsOf(message), 0);
    if (!handled)
    {
        W::Draw(W::Product(W::perSnapshotVisited, snapshots.Size()), [] { return String("looking for a snapshot"); });
        OscInterface::DetectIndexErrorNonContiguous(message, CommonPatterns::snapshot(), indices);
    }
    return handled;
}
} // namespace kel
