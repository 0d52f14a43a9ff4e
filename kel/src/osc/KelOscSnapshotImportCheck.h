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
    "/message/<j>/..." and "/delete"). The rows that read them (a recall, an export, a copy to
    the clipboard) are counted as the replay will draw them, and the files the exports and the
    preset saves write. At the first message that would take the snapshots beyond a bound
    (snapshots, messages, bytes), the message beyond the files it may write, or whose work with
    the earlier ones' would need more of the message's work budget than is left, it raises, so
    that the replay is refused before any of it runs.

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
    /** One message of a snapshot (each below the bytes the snapshots hold). */
    struct Sizes
    {
        unsigned int bytes = 0;
        unsigned int arguments = 0;
        unsigned int patternBytes = 0;
    };
    /** One snapshot as the rows leave it. */
    struct Snapshot
    {
        unsigned int index = 0;
        unsigned long long count = 0;
        unsigned long long contentBytes = 0;
        unsigned long long nameBytes = 0;
        unsigned long long arguments = 0;
        /** The bytes of its addresses that hold wildcards (matched again when recalled), once known. */
        unsigned long long patternBytes = 0;
        bool patternKnown = true;
        /** Where its messages' bytes are read when a place row meets it: the manager's snapshot
            it still is, the state it stored, or neither (places, of 12 bytes each). */
        const OscSnapshotManager::OneSnapshot* source = nullptr;
        bool stored = false;
        /** Each message's bytes, arguments and pattern bytes, once a place row met it. */
        std::vector<Sizes> messageSizes;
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
    /** Reads each message's sizes of the snapshot, once. */
    std::vector<Sizes>& messageSizesOf(Snapshot& snapshot);
    /** The snapshot's pattern bytes, read once. */
    unsigned long long patternBytesOf(Snapshot& snapshot);
    /** What the export of every snapshot draws. */
    unsigned long long exportAllUnits() const noexcept;
    /** Raises when the files of the rows so far would take the message beyond its files. */
    void checkFiles(unsigned long long more);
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
    unsigned long long statePatternBytes = 0;
    bool hasState = false;
    unsigned long long files = 0;
};
} // namespace kel
