#pragma once

#include "containers/KelOwnedVector.h"
#include "containers/KelVector.h"
#include "osc/KelMessageFlag.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelOscSnapshotFreeIndices.h"
#include "text/KelString.h"

#include <memory>

namespace kel
{
class File;
class OscInterface;
class OscMessage;
class OscSnapshotRequest;
class OscSnapshotRollback;

/**
    The snapshots of an OSC interface: named copies of its state, kept in memory, addressed by
    messages under "/snapshot" through their index (unique from 1 when made here) and by the
    snapshot window through their position (from 0). A snapshot is recalled by replaying its
    content through the owner's processBundle.

    The snapshots are bounded in snapshots, in messages and in bytes (the binary form of their
    contents and their names). What a message does to them draws from its work budget
    (OscWorkBudget) before it is done: a message that addresses several snapshots is read once
    (OscSnapshotRequest), checked and drawn for all of them, then done, and tells the listeners
    once.
*/
class OscSnapshotManager
{
public:
    /** Told, on the thread that made it, about every change of the list or of a snapshot. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void SnapshotChanged(OscInterface& owner) = 0;
    };

    /** One stored state. */
    class OneSnapshot
    {
    public:
        OneSnapshot(OscSnapshotManager& manager, const String& name, unsigned int index);
        OneSnapshot(const OneSnapshot&) = delete;
        OneSnapshot& operator=(const OneSnapshot&) = delete;

        /** The messages under GetRootOscPattern(): store, recall, export, name, copy to the
            clipboard, and the "/message" rows that rebuild the content. */
        bool ProcessMessage(const OscMessage& message, const MessageFlag& flag);

        /** "/snapshot/" and the index. */
        OscAddress GetRootOscPattern() const;
        /** "/name", "/message/number" and each content message under "/message/j", all under the root. */
        OscBundle GetAsOscBundle() const;

        /** The export form, or the content as it is, written in the form of the file's extension
            (an existing file goes to the Trash once the new one is complete); posts "file saved: "
            when written. Failures raise as kel::OscBundle::SaveAs's do. */
        bool exportToFile(const File& file) const;
        bool exportContentToFile(const File& file) const;

        /** The content becomes count argument-less "/" messages, places for the "/message" rows.
            A count that would take the messages (or bytes) of all snapshots together above
            their bound raises, the content unchanged. */
        void setNumMessages(unsigned long long count);

        const String& GetName() const noexcept { return name; }
        const OscBundle& GetContent() const noexcept { return content; }
        unsigned int GetIndex() const noexcept { return index; }
        /** The bytes of the content's binary form (as the elements of a bundle), and of the name. */
        unsigned long long GetNumBytes() const noexcept { return contentBytes + name.GetLength(); }
        unsigned long long GetContentBytes() const noexcept { return contentBytes; }
        /** The arguments of the content's messages. */
        unsigned long long GetContentArguments() const noexcept { return contentArguments; }

    private:
        friend class OscSnapshotManager;
        friend class OscSnapshotRollback;

        bool saveAs(const OscBundle& bundle, const File& file) const;
        void setIndex(unsigned int newIndex);
        /** What the request's rows do to this snapshot (it addresses it), in their order. */
        bool process(OscSnapshotRequest& request);
        /** The place rows ("/message/j/..."): message j takes what the request puts. */
        bool replaceMessages(OscSnapshotRequest& request);
        void setName(const String& newName);

        OscSnapshotManager* manager;
        String name;
        OscBundle content;
        unsigned int index;
        /** GetRootOscPattern(), made when the index is set. */
        OscAddress root;
        unsigned long long contentBytes = 0;
        unsigned long long contentArguments = 0;
    };

    explicit OscSnapshotManager(OscInterface& owner);
    ~OscSnapshotManager();
    OscSnapshotManager(const OscSnapshotManager&) = delete;
    OscSnapshotManager& operator=(const OscSnapshotManager&) = delete;

    /** The "/snapshot" messages; every matching row acts. Raises the index errors of
        OscInterface::DetectIndexErrorNonContiguous for a missing snapshot. */
    bool ProcessMessage(const OscMessage& message, const MessageFlag& flag);

    //==============================================================================
    /** A snapshot with the smallest free index from 1, named "untitled " and its index, holding
        the owner's state when storeState is set. With maximumNumSnapshots snapshots already, or
        a state the snapshots have no room for, raises and adds nothing. */
    void AddNewSnapshot(bool storeState);
    void Clear();
    bool RemoveSnapshot(unsigned long position);
    /** Most snapshots a manager holds. */
    static constexpr unsigned int maximumNumSnapshots = 10000;
    /** Most messages the snapshots hold together (stored states and places made for messages). */
    static constexpr unsigned long maximumNumMessages = 500000;
    /** Most bytes the snapshots hold together: the binary form of their contents, and their names. */
    static constexpr unsigned long long maximumNumBytes = 64ull << 20;
    /** What a place takes in a bundle's binary form: its size, then the address "/" and no argument. */
    static constexpr unsigned long long placeBytes = 12;
    /** What the export form adds to each message of a content ("/snapshot/<i>/message/<j>", at
        most), and to each snapshot (its name and count rows, without the name). */
    static constexpr unsigned long long exportPrefixBytes = 40;
    static constexpr unsigned long long exportRowsBytes = 96;

    /** Adds snapshots without state as AddNewSnapshot(false) does, or deletes from position
        count on, in time linear in count, with one notification. A count above
        maximumNumSnapshots raises, the list unchanged. */
    void setNumSnapshots(unsigned long long count);

    // Positions must exist.
    void StoreSnaphot(unsigned long position);
    void RecallSnaphot(unsigned long position);
    void SetSnapshotTitle(unsigned long position, const String& name);
    const String& GetSnapshotTitle(unsigned long position) const { return snapshots[position]->name; }
    const OscBundle& GetSnapshotContent(unsigned long position) const { return snapshots[position]->content; }
    OneSnapshot& GetSnapshot(unsigned long position) { return *snapshots[position]; }

    unsigned long GetNumSnapshots() const noexcept { return snapshots.Size(); }
    /** The index of each snapshot, in position order. */
    const Vector<unsigned int>& GetIndices() const noexcept { return indices; }
    /** The messages the snapshots hold together, and their bytes (GetNumBytes of each snapshot). */
    unsigned long GetNumMessages() const noexcept { return numMessages; }
    unsigned long long GetNumBytes() const noexcept { return numBytes; }
    /** The units the making of the snapshots held drew, as far as a message may draw them
        again (OscWorkBudget::Credit): what a message at the inlet may draw because of them. */
    unsigned long long GetCredit() const noexcept { return credit; }

    /** Listeners are not owned; null or present: nothing. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    //==============================================================================
    /** "/snapshot/number", "/snapshot/indices", then every snapshot's export form. */
    OscBundle GetAsOscBundle() const;
    /** The units of work GetAsOscBundle takes (OscWorkBudget), and the bytes of its binary form. */
    unsigned long long ExportUnits() const noexcept;
    unsigned long long ExportBytes() const noexcept;
    /** The same for count snapshots holding messages of arguments, bytes being their contents'
        and names' together: whole, the form of GetAsOscBundle (with the number and the indices);
        else the snapshots' own forms (OneSnapshot::GetAsOscBundle). */
    static unsigned long long ExportUnitsOf(unsigned long long count, unsigned long long messages,
                                            unsigned long long arguments, unsigned long long bytes, bool whole) noexcept;
    static unsigned long long ExportBytesOf(unsigned long long count, unsigned long long messages,
                                            unsigned long long bytes, bool whole) noexcept;
    /**
        Raises when a bundle about to be replayed into the owner (a snapshot file, a preset)
        would take the snapshots beyond a bound at any of its rows, or needs more of the work
        budget than is left: what its rows do to these snapshots is followed in order
        (OscSnapshotImportCheck), wildcards and nested bundles included, so that the import is
        refused whole, before anything changed.
    */
    void CheckImport(const OscBundle& bundle) const;
    bool exportAllToFile(const File& file) const;

    /** Moves the owner percent of the way from one snapshot to another (only the messages that
        differ are replayed). Raises for an unknown index or name. */
    void Interpolate(unsigned long indexA, unsigned long indexB, double percent);
    void Interpolate(const String& nameA, const String& nameB, double percent);
    void interpolate(unsigned long positionA, unsigned long positionB, double percent);

    OscDocumentation GetOscDocumentation() const;

private:
    friend class OscSnapshotImportCheck;
    friend class OscSnapshotRollback;

    /** While it lives, the manager's notices wait; one is given at the end of the outermost
        when any was due. */
    class HeldNotices
    {
    public:
        explicit HeldNotices(OscSnapshotManager& m) noexcept : manager(m) { ++manager.heldNotices; }
        HeldNotices(const HeldNotices&) = delete;
        HeldNotices& operator=(const HeldNotices&) = delete;
        ~HeldNotices();

    private:
        OscSnapshotManager& manager;
    };

    /** Tells the listeners, or, while a message is handled, once at its end. */
    void notify();
    void rebuildIndices();
    /** Raises (at the given line) when count snapshots are more than a manager holds. */
    static void checkNumSnapshots(unsigned long long count, unsigned long line);
    /** Appends an empty snapshot of that index, named after it. */
    void appendSnapshot(unsigned int index);
    /** The snapshot's content becomes the bundle, unless that takes the messages of all snapshots
        above their bound (then it raises, nothing changed). */
    void setContent(OneSnapshot& snapshot, OscBundle&& newContent);
    /** Raises (at the given line) when count messages in place of replaced ones would take the
        snapshots above their bound; the same for bytes. */
    void checkNumMessages(unsigned long replaced, unsigned long long count, unsigned long line) const;
    void checkNumBytes(unsigned long long replaced, unsigned long long bytes, unsigned long line) const;
    /** The positions of the snapshots the request addresses, in position order: those of the
        index its second word names, or every one its wildcards match (drawing for each). */
    void addressedPositions(const OscSnapshotRequest& request, Vector<unsigned long>& positions);
    /** Checks and draws, before any of them acts, what the request's rows do to the snapshots
        at the positions. */
    void prepare(OscSnapshotRequest& request, const Vector<unsigned long>& positions);
    /** The owner's processBundle of a copy of the bundle (drawn first), flag 0, counted as one
        replay. */
    void replay(const OscBundle& bundle);
    void postSaved(const File& file) const;
    /** Deletes the snapshots at the positions (ascending), then rebuilds the indices once. */
    void deleteSnapshots(const Vector<unsigned long>& positions);
    /** Adds to the credit what state just made earns (OscWorkBudget::Credit, which uses up as
        much of what the message may still add): its making drew units for bytes beyond those it
        replaced in place. */
    void earn(unsigned long long units, unsigned long long bytes) noexcept;
    /** Takes back the credit's share of bytes about to be freed (before numBytes drops):
        credit x bytes / numBytes. Frees no memory. */
    void release(unsigned long long bytes) noexcept;
    /** The units of work a snapshot's content takes to copy, to replay and to free. */
    static unsigned long long heldUnits(const OneSnapshot& snapshot) noexcept;
    static unsigned long long handledUnits(const OneSnapshot& snapshot) noexcept;
    static unsigned long long freedUnits(const OneSnapshot& snapshot) noexcept;
    /** The position of the first snapshot of that index (raising "invalid snapshot index : ").*/
    unsigned long positionOfIndex(unsigned long index, unsigned long line);
    void makeByIndex();

    OscInterface* owner;
    OwnedVector<OneSnapshot> snapshots;
    Vector<unsigned int> indices;
    Vector<Listener*> listeners;
    /** The elements of every snapshot's content, and the bytes of every snapshot, together. */
    unsigned long numMessages = 0;
    unsigned long long numBytes = 0;
    /** See GetCredit. */
    unsigned long long credit = 0;
    /** The bytes every earn added, in all: whether a row made state beyond what it replaced. */
    unsigned long long madeBytes = 0;
    /** Counts the changes of the list and of its indices. */
    unsigned long long listChanges = 0;
    /** Messages being handled (notices wait for the outermost), and whether one is due. */
    int heldNotices = 0;
    bool noticeDue = false;
    /** The positions in ascending order of their index (then position), made again on demand
        once the indices changed. */
    Vector<unsigned long> byIndex;
    bool byIndexValid = false;
    /** The indices in use, for the smallest free one (no index that large is ever the smallest). */
    OscSnapshotFreeIndices freeIndices{maximumNumSnapshots + 1};
    /** What a replay changes, put back when it is stopped as a whole. */
    std::unique_ptr<OscSnapshotRollback> rollback;
};
} // namespace kel
