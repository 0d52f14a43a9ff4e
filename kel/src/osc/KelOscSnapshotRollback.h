#pragma once

#include "containers/KelVector.h"
#include "osc/KelOscSnapshotManager.h"

#include <unordered_map>
#include <vector>

namespace kel
{
/**
    What a replay changes in the snapshots of one manager, kept so that a replay stopped as a
    whole can put it back: the outermost replay of a thread (OscReplayGuard) that was stopped by
    a bound or by the work budget leaves the snapshots, their names, their indices and the
    credit as they were when it began; one that ends otherwise lets what was kept go.

    The manager calls it before each change. Within a replay (a fan-out of one message over
    several snapshots is none: its own changes are checked before any is made), the first change
    of a snapshot that existed when the replay began keeps its name, and its content at its first
    change (taken when the content is replaced whole, copied when its messages change in place);
    the first change of the list keeps the list and the indices, and a snapshot the replay
    deletes is kept rather than freed. The bytes kept draw heldPerByte each (a copy its held
    units) from the message's work budget, and are not counted against the snapshots' bounds.
    Outside a replay nothing is kept.
*/
class OscSnapshotRollback
{
public:
    using OneSnapshot = OscSnapshotManager::OneSnapshot;

    explicit OscSnapshotRollback(OscSnapshotManager& manager) noexcept;
    ~OscSnapshotRollback();
    OscSnapshotRollback(const OscSnapshotRollback&) = delete;
    OscSnapshotRollback& operator=(const OscSnapshotRollback&) = delete;

    /** Within a replay: the credit and totals as they are, once, before any "/snapshot" message
        of the replay acts. */
    void Begin();
    /** Before the snapshot's name changes. */
    void Naming(const OneSnapshot& snapshot);
    /** Before its messages change in place. */
    void Changing(const OneSnapshot& snapshot);
    /** Before its content is replaced whole: the content is taken (moved out of the snapshot). */
    void Replacing(OneSnapshot& snapshot);
    /** Before snapshots are added, deleted or given other indices. */
    void ChangingList();
    /** Before the snapshots at the positions (or all) are deleted; then Delete gives each one. */
    void Deleting(const Vector<unsigned long>& positions);
    void DeletingAll();
    /** A snapshot out of the list: kept while the replay runs, or deleted. */
    void Delete(OneSnapshot* snapshot) noexcept;
    /** Delete for each of them; the vector emptied. */
    void Delete(Vector<OneSnapshot*>& all) noexcept;

    /** By the outermost replay of this thread as it starts: the rollbacks of an enclosing one
        (a queue drained within a replay) are set aside. */
    static OscSnapshotRollback* BeginReplay() noexcept;
    /** As it ends: each rollback that kept something puts it back when the replay was stopped,
        else lets it go; then those set aside are the thread's again. */
    static void EndReplay(bool stopped, OscSnapshotRollback* setAside) noexcept;

private:
    struct Record
    {
        OneSnapshot* snapshot = nullptr;
        String name;
        OscBundle content;
        unsigned long long contentBytes = 0;
        unsigned long long contentArguments = 0;
        bool contentKept = false;
    };
    struct Placed
    {
        OneSnapshot* snapshot;
        unsigned int index;
    };

    /** Whether a replay runs (registering this rollback with it once). */
    bool active();
    /** Whether the snapshot was in the list when the replay began. */
    bool isEarlier(const OneSnapshot* snapshot) const;
    /** The record of an earlier snapshot (made at its first change), or null for one the
        replay made. */
    Record* recordOf(const OneSnapshot& snapshot);
    /** Draws for the bytes of earlier snapshots about to be deleted, and makes room for count. */
    void keepDeleted(unsigned long long bytes, unsigned long count);
    void restore() noexcept;
    void release() noexcept;

    OscSnapshotManager& manager;
    bool registered = false;
    OscSnapshotRollback* next = nullptr;
    unsigned long long credit = 0;
    unsigned long numMessages = 0;
    unsigned long long numBytes = 0;
    std::vector<Record> records;
    std::unordered_map<const OneSnapshot*, size_t> recordIndex;
    /** The list as the replay found it, once it changed; its snapshots by address. */
    bool listKept = false;
    std::vector<Placed> earlierList;
    std::vector<const OneSnapshot*> earlierSorted;
    /** Earlier snapshots the replay deleted. */
    std::vector<OneSnapshot*> deleted;

    /** The rollbacks that kept something for this thread's outermost replay. */
    static thread_local OscSnapshotRollback* first;
};
} // namespace kel
