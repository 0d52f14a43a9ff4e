/*
 * Keeps the earlier state of a manager's snapshots while a replay runs and puts it back when that
 * replay is stopped. Calls made before a change lead to active(), which the first time saves the
 * totals and links the rollback into a per-thread list; names, contents, the list and deleted
 * snapshots are then kept at their first change. EndReplay empties the thread's list, calling
 * restore or release on each rollback. A keeping call has to come before its change, since it
 * saves whatever state it finds.
 */
#include "osc/KelOscSnapshotRollback.h"

#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscWorkBudget.h"

#include <algorithm>

namespace kel
{
namespace
{
using W = OscWorkBudget;
} // namespace

thread_local OscSnapshotRollback* OscSnapshotRollback::first = nullptr;

OscSnapshotRollback::OscSnapshotRollback(OscSnapshotManager& m) noexcept : manager(m) {}

OscSnapshotRollback::~OscSnapshotRollback()
{
    // at points to the link itself (first or some next), so the head needs no case of its own.
    // Left linked, this object would be followed by EndReplay after its end.
    for (OscSnapshotRollback** at = &first; *at != nullptr; at = &(*at)->next)
        if (*at == this)
        {
            *at = next;
            break;
        }
    for (OneSnapshot* snapshot : deleted)
        delete snapshot;
}

bool OscSnapshotRollback::active()
{
    // The totals must not be saved a second time: by then they may hold the replay's own changes.
    if (registered)
        return true;
    if (!OscReplayGuard::IsReplayingContent())
        return false;
    credit = manager.credit;
    numMessages = manager.numMessages;
    numBytes = manager.numBytes;
    next = first;
    first = this;
    registered = true;
    return true;
}

void OscSnapshotRollback::Begin()
{
    active();
}

bool OscSnapshotRollback::isEarlier(const OneSnapshot* snapshot) const
{
    // Until the list is kept it has not changed, so whatever snapshot is asked about counts as
    // earlier. Afterwards only the address is compared; the snapshot itself is not read.
    return !listKept || std::binary_search(earlierSorted.begin(), earlierSorted.end(), snapshot);
}

OscSnapshotRollback::Record* OscSnapshotRollback::recordOf(const OneSnapshot& snapshot)
{
    if (!active())
        return nullptr;
    const auto found = recordIndex.find(&snapshot);
    if (found != recordIndex.end())
        return &records[found->second];
    if (!isEarlier(&snapshot))
        return nullptr;
    // Drawn before the record is made, so a refusal leaves no record behind. A name of 10 bytes
    // draws 256 + 12 x 10 = 376 units.
    W::Draw(W::Sum(W::heldPerMessage, W::Product(W::heldPerByte, snapshot.name.GetLength())),
            [] { return String("keeping a snapshot's name"); });
    Record record;
    record.snapshot = const_cast<OneSnapshot*>(&snapshot);
    record.name = snapshot.name;
    records.push_back(std::move(record));
    // The position is stored rather than a pointer because records moves its elements as it grows.
    // For the same reason the pointer returned holds only until the next record is added.
    recordIndex.emplace(&snapshot, records.size() - 1);
    return &records.back();
}

void OscSnapshotRollback::Naming(const OneSnapshot& snapshot)
{
    recordOf(snapshot);
}

void OscSnapshotRollback::Changing(const OneSnapshot& snapshot)
{
    Record* record = recordOf(snapshot);
    if (record == nullptr || record->contentKept)
        return;
    // A copy draws for messages, arguments and bytes: 2 messages with 3 arguments and 40 bytes
    // draw 512 + 768 + 480 = 1760 units. When this is refused, contentKept is still false and
    // restore leaves the content alone.
    W::Draw(W::HeldUnits(snapshot.content.GetNumElements(), snapshot.contentArguments, snapshot.contentBytes),
            [&] { return String("keeping ") << String(snapshot.content.GetNumElements()) << " messages of a snapshot"; });
    record->content = snapshot.content;
    record->contentBytes = snapshot.contentBytes;
    record->contentArguments = snapshot.contentArguments;
    record->contentKept = true;
}

void OscSnapshotRollback::Replacing(OneSnapshot& snapshot)
{
    Record* record = recordOf(snapshot);
    if (record == nullptr || record->contentKept)
        return;
    // The content is moved, not copied, so only its bytes are drawn, with nothing per message or
    // argument as in Changing.
    W::Draw(W::Product(W::heldPerByte, snapshot.contentBytes),
            [&] { return String("keeping ") << String(snapshot.content.GetNumElements()) << " messages of a snapshot"; });
    record->content = std::move(snapshot.content);
    record->contentBytes = snapshot.contentBytes;
    record->contentArguments = snapshot.contentArguments;
    record->contentKept = true;
}

void OscSnapshotRollback::ChangingList()
{
    if (listKept || !active())
        return;
    const unsigned long count = manager.snapshots.Size();
    // Two visits a snapshot, for the two lists filled below: 1000 snapshots draw 16000 units.
    W::Draw(W::Product(W::perSnapshotVisited * 2, count), [] { return String("keeping the list of snapshots"); });
    earlierList.reserve(count);
    earlierSorted.reserve(count);
    for (OneSnapshot* snapshot : manager.snapshots)
    {
        earlierList.push_back({snapshot, snapshot->index});
        earlierSorted.push_back(snapshot);
    }
    std::sort(earlierSorted.begin(), earlierSorted.end());
    // Set last, since the draw and the reservations above can raise, and from here on isEarlier
    // relies on the sorted addresses being complete.
    listKept = true;
}

// Only earlier snapshots add to the bytes drawn, as Delete frees those the replay made at once.
// The count passed on covers both kinds, so the room made is an upper bound.
void OscSnapshotRollback::Deleting(const Vector<unsigned long>& positions)
{
    ChangingList();
    if (!registered)
        return;
    unsigned long long bytes = 0;
    for (const unsigned long position : positions)
        if (isEarlier(manager.snapshots[position]))
            bytes += manager.snapshots[position]->GetNumBytes();
    keepDeleted(bytes, positions.Size());
}

void OscSnapshotRollback::DeletingAll()
{
    ChangingList();
    if (!registered)
        return;
    unsigned long long bytes = 0;
    for (const OneSnapshot* snapshot : manager.snapshots)
        if (isEarlier(snapshot))
            bytes += snapshot->GetNumBytes();
    keepDeleted(bytes, manager.snapshots.Size());
}

void OscSnapshotRollback::keepDeleted(unsigned long long bytes, unsigned long count)
{
    W::Draw(W::Product(W::heldPerByte, bytes),
            [&] { return String("keeping ") << String(count) << " deleted snapshots"; });
    // Room for these on top of those already kept, so that push_back in Delete, which may not
    // raise, has no need to allocate.
    deleted.reserve(deleted.size() + count);
}

void OscSnapshotRollback::Delete(OneSnapshot* snapshot) noexcept
{
    if (!registered || !isEarlier(snapshot))
    {
        delete snapshot;
        return;
    }
    // Room was made by Deleting; without memory it is left rather than freed (the list may take
    // it back).
    try
    {
        deleted.push_back(snapshot);
    }
    catch (...)
    {
    }
}

void OscSnapshotRollback::Delete(Vector<OneSnapshot*>& all) noexcept
{
    for (OneSnapshot*& snapshot : all)
    {
        Delete(snapshot);
        snapshot = nullptr;
    }
    all.Clear();
}

void OscSnapshotRollback::restore() noexcept
{
    // Read before release clears both. A rollback that only saved its totals puts them back
    // without notifying.
    const bool changed = listKept || !records.empty();
    try
    {
        if (listKept)
        {
            // The snapshots the replay made go; those it deleted come back, each at its place and index.
            Vector<OneSnapshot*>& items = manager.snapshots.GetVector();
            // Reserved before the first snapshot is deleted: if this raises, the list is still as
            // the replay left it.
            items.Reserve(static_cast<unsigned long>(std::max<size_t>(items.Size(), earlierList.size())));
            for (OneSnapshot*& snapshot : items)
                if (!isEarlier(snapshot))
                {
                    delete snapshot;
                    snapshot = nullptr;
                }
            items.Clear();
            for (const Placed& placed : earlierList)
                items.PushBack(placed.snapshot);
            // Drops the pointers without freeing: these snapshots are in the list again, and
            // release would otherwise delete them.
            deleted.clear();
            for (const Placed& placed : earlierList)
                placed.snapshot->setIndex(placed.index);
        }
        // The snapshots of the records still exist here: an earlier one that was deleted had been
        // kept, and is back in the list by now.
        for (Record& record : records)
        {
            OneSnapshot& snapshot = *record.snapshot;
            snapshot.name = std::move(record.name);
            if (record.contentKept)
            {
                snapshot.content = std::move(record.content);
                snapshot.contentBytes = record.contentBytes;
                snapshot.contentArguments = record.contentArguments;
            }
        }
        manager.numMessages = numMessages;
        manager.numBytes = numBytes;
        manager.credit = credit;
        if (listKept)
            manager.rebuildIndices();
    }
    catch (...)
    {
    }
    // Done before notify, so that a call it leads to finds nothing kept here.
    release();
    if (!changed)
        return;
    try
    {
        manager.notify();
    }
    catch (...)
    {
    }
}

void OscSnapshotRollback::release() noexcept
{
    for (OneSnapshot* snapshot : deleted)
        delete snapshot;
    deleted.clear();
    records.clear();
    recordIndex.clear();
    earlierList.clear();
    earlierSorted.clear();
    listKept = false;
}

OscSnapshotRollback* OscSnapshotRollback::BeginReplay() noexcept
{
    // The head returned has to be handed to EndReplay, or the rollbacks set aside stay off the
    // thread's list.
    OscSnapshotRollback* setAside = first;
    first = nullptr;
    return setAside;
}

void OscSnapshotRollback::EndReplay(bool stopped, OscSnapshotRollback* setAside) noexcept
{
    while (first != nullptr)
    {
        // Unlinked and reset before restore runs, so that notify does not meet it half ended, and
        // the next replay registers it anew with fresh totals.
        OscSnapshotRollback* rollback = first;
        first = rollback->next;
        rollback->next = nullptr;
        rollback->registered = false;
        if (stopped)
            rollback->restore();
        else
            rollback->release();
    }
    first = setAside;
}
} // namespace kel
