#pragma once

#include "osc/KelOscSnapshotFreeIndices.h"
#include "osc/KelOscSnapshotManager.h"

#include <vector>

namespace kel
{
class OscSnapshotRequest;

/**
    Whether a bundle about to be replayed into an interface (a snapshot file, a preset) fits its
    snapshots: what each of its messages would do to them is followed in order, nested bundles
    included, on counts that start as the manager's snapshots are ("/snapshot/number",
    "/snapshot/add", "/snapshot/clear", "/snapshot/indices", and for the snapshots each
    message addresses, by a number or by wildcards, "/store", "/name", "/message/number",
    "/message/<j>/..." and "/delete"). At the first message that would take the snapshots beyond
    a bound (snapshots, messages, bytes), or whose work with the earlier ones' would need more of
    the message's work budget than is left, it raises, so that the replay is refused before any
    of it runs.

    A message under "/set" counts as the message without it; a message the object itself might
    take first is counted as the snapshots would take it. Imports and loads within the bundle are
    checked when they run.
*/
class OscSnapshotImportCheck
{
public:
    explicit OscSnapshotImportCheck(const OscSnapshotManager& manager);

    void Check(const OscBundle& bundle);

private:
    /** One snapshot as the rows leave it. */
    struct Snapshot
    {
        unsigned int index = 0;
        unsigned long long count = 0;
        unsigned long long contentBytes = 0;
        unsigned long long nameBytes = 0;
        /** The arguments of its messages (at most: places replaced are counted as if empty). */
        unsigned long long arguments = 0;
        /** Where its messages' bytes are read when a place row meets it: the manager's snapshot
            it still is, the state it stored, or neither (places, of 8 bytes each). */
        const OscSnapshotManager::OneSnapshot* source = nullptr;
        bool stored = false;
        /** Each message's bytes, once a place row met it. */
        std::vector<unsigned long long> messageBytes;
    };

    void checkBundle(const OscBundle& bundle);
    void checkMessage(const OscMessage& message);
    void checkSnapshotMessage(const OscMessage& message);
    void checkRows(OscSnapshotRequest& request, std::vector<unsigned long>& targets);
    /** The positions the request addresses, ascending. */
    void addressed(const OscSnapshotRequest& request, std::vector<unsigned long>& targets);
    void append(unsigned long long count, unsigned long long contentBytes, unsigned long long nameBytes, bool stored);
    void removeFrom(const std::vector<unsigned long>& positions);
    void rebuildIndices();
    /** Reads each message's bytes of the snapshot, once. */
    std::vector<unsigned long long>& messageBytesOf(Snapshot& snapshot);
    /** The state a store puts, made once. */
    const OscBundle& state();

    /** Raises for more messages or bytes than the snapshots hold, or more units than are left. */
    void checkTotals();
    void add(unsigned long long units) noexcept;

    const OscSnapshotManager& manager;
    std::vector<Snapshot> snapshots;
    unsigned long long numMessages = 0;
    unsigned long long numBytes = 0;
    unsigned long long units = 0;
    unsigned long long numChecked = 0;
    OscSnapshotFreeIndices freeIndices{OscSnapshotManager::maximumNumSnapshots + 1};
    /** Positions in ascending order of index, made again after a change. */
    std::vector<unsigned long> byIndex;
    bool byIndexValid = false;
    OscBundle stateBundle;
    unsigned long long stateBytes = 0;
    unsigned long long stateArguments = 0;
    bool hasState = false;
};
} // namespace kel
