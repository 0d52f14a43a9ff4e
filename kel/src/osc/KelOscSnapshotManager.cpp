/*
 * Keeps snapshots of the owner's state as OSC bundles, changed either by position through the
 * manager's methods or by messages that OneSnapshot::process carries out row by row. A change that
 * adds content is usually checked against the bounds first, then announced to the rollback, made
 * together with the running totals, credited through earn, and told to the listeners last. The
 * totals numMessages and numBytes cover the whole list, names included, so a change to a snapshot
 * has to move them as well. Indices are what messages address and positions are what the list
 * uses; freeIndices and byIndex lead from one to the other and must follow changes of the list.
 */
#include "osc/KelOscSnapshotManager.h"

#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscBundleInterpolator.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscPresetManager.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscSnapshotImportCheck.h"
#include "osc/KelOscSnapshotRequest.h"
#include "osc/KelOscSnapshotRollback.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelErrorText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kel
{
namespace
{
/** The name a snapshot added without one gets. */
String untitledName(unsigned int index)
{
    // The text before the index is 9 characters long, so an index of up to five digits stays
    // within the 14 bytes that setNumSnapshots counts for a name.
    String name("untitled ");
    name << String(index);
    return name;
}

/** The addresses of the export form, made once. */
struct ExportAddresses
{
    OscAddress number{"/snapshot/number"};
    OscAddress indices{"/snapshot/indices"};
    OscAddress name{"/name"};
    OscAddress messageNumber{"/message/number"};

    static const ExportAddresses& Get()
    {
        static const ExportAddresses addresses;
        return addresses;
    }
};

/** "/" + the words of the text and the number. */
OscAddress numberedAddress(const char* text, unsigned int number)
{
    String address(text);
    address << String(number);
    return OscAddress(address);
}

/** Whether the element is a place: "/" without arguments, as "/message/number" makes it. */
bool isPlace(const OscBundle::Element& element)
{
    // An element that is a nested bundle has no message and is no place. An address starts with a
    // slash, so a length of 1 leaves only "/" itself.
    const OscMessage* message = element.GetMessage();
    return message != nullptr && message->GetNumArguments() == 0 && message->GetPattern().GetText().GetLength() == 1;
}

using W = OscWorkBudget;

/** The units of a state kept in a snapshot. */
unsigned long long keptUnits(const OscBundle& state) noexcept
{
    return W::KeptUnits(state.GetNumElements(), W::ArgumentsOf(state), W::ContentBytesOf(state));
}
} // namespace

//==============================================================================
OscSnapshotManager::OneSnapshot::OneSnapshot(OscSnapshotManager& owningManager, const String& snapshotName,
                                             unsigned int snapshotIndex)
    : manager(&owningManager), name(snapshotName), index(snapshotIndex), root(numberedAddress("/snapshot/", index))
{
}

OscAddress OscSnapshotManager::OneSnapshot::GetRootOscPattern() const
{
    return root;
}

// Makes the new address before the index changes, so that both still agree if making it raises.
// The manager keeps copies of the indices, so rebuildIndices has to follow.
void OscSnapshotManager::OneSnapshot::setIndex(unsigned int newIndex)
{
    if (newIndex == index)
        return;
    root = numberedAddress("/snapshot/", newIndex);
    index = newIndex;
}

// The rollback is told while the old name is still there. Names count in the manager's bytes:
// going from 10 characters to 14 raises numBytes by 4.
void OscSnapshotManager::OneSnapshot::setName(const String& newName)
{
    manager->rollback->Naming(*this);
    manager->numBytes = manager->numBytes - name.GetLength() + newName.GetLength();
    name = newName;
}

// For index 3 the rows are "/snapshot/3/name", "/snapshot/3/message/number" and then
// "/snapshot/3/message/1/..." and so on, counted from 1. The number has to come before the
// messages: on import it makes the places that the following rows fill.
OscBundle OscSnapshotManager::OneSnapshot::GetAsOscBundle() const
{
    const ExportAddresses& addresses = ExportAddresses::Get();
    // Flattening leaves only messages, so GetMessage can be used below without a test, and the
    // number written is that of the messages, not of the elements of a content with nested
    // bundles.
    const OscBundle messages = content.Flattened();
    OscBundle bundle;
    bundle.AddNewMessage(OscAddressPattern(addresses.name), name);
    bundle.AddNewMessage(OscAddressPattern(addresses.messageNumber), static_cast<long long>(messages.GetNumElements()));
    for (unsigned long j = 0; j < messages.GetNumElements(); ++j)
    {
        String prefix("/message/");
        prefix << String(j + 1);
        bundle.Add(messages[j].GetMessage()->WithPatternPrepended(prefix));
    }
    bundle.PrependPattern(GetRootOscPattern());
    return bundle;
}

// Replaces an existing file. The owner is told of the file only when it was saved; otherwise the
// caller just gets false.
bool OscSnapshotManager::OneSnapshot::saveAs(const OscBundle& bundle, const File& file) const
{
    const bool saved = bundle.SaveAs(file, Overwrite::Yes);
    if (saved)
        manager->postSaved(file);
    return saved;
}

bool OscSnapshotManager::OneSnapshot::exportToFile(const File& file) const
{
    return saveAs(GetAsOscBundle(), file);
}

// Writes the messages as they are stored, without the snapshot's address, name and number, so the
// file recalls the state directly, where the one from exportToFile puts the snapshot back.
bool OscSnapshotManager::OneSnapshot::exportContentToFile(const File& file) const
{
    return saveAs(content, file);
}

// Replaces the whole content whatever the count: 3 on a snapshot of five messages leaves three
// empty places, not its first three messages, and 0 leaves it empty. Only the time tag is kept.
void OscSnapshotManager::OneSnapshot::setNumMessages(unsigned long long count)
{
    // The count as given, before anything is made.
    manager->checkNumMessages(content.GetNumElements(), count, 118);
    manager->checkNumBytes(contentBytes, W::Product(count, placeBytes), 118);
    OscBundle places;
    places.SetTimeTag(content.GetTimeTag());
    // The cast loses nothing, as checkNumMessages has raised for a count beyond the room left.
    places.Reserve(static_cast<unsigned long>(count));
    for (unsigned long long i = 0; i < count; ++i)
        places.Add(OscMessage(OscAddressPattern(CommonPatterns::slash())));
    manager->setContent(*this, std::move(places));
    // Comes after setContent, when contentBytes is already that of the places.
    manager->earn(W::Product(count, W::perPlace), contentBytes);
}

bool OscSnapshotManager::OneSnapshot::ProcessMessage(const OscMessage& message, const MessageFlag&)
{
    OscSnapshotRequest request(message);
    if (!request.Addresses(index))
        return false;
    Vector<unsigned long> position;
    position.PushBack(static_cast<unsigned long>(manager->snapshots.IndexOf(this)));
    manager->prepare(request, position);
    // The message's own handling is credited only if its rows made bytes. A renaming to a shorter
    // name earns for 0 bytes, leaves madeBytes as it was and so brings no credit here.
    const unsigned long long madeBefore = manager->madeBytes;
    const bool handled = process(request);
    if (handled && request.MakesState() && manager->madeBytes != madeBefore)
        manager->earn(W::HandledUnitsOf(message), 0);
    return handled;
}

// Runs the requested rows in a fixed order, which OscSnapshotImportCheck::checkRows repeats on its
// counts; both have to change together. The result says that a row was carried out, not that it
// succeeded: an export whose file could not be saved still returns true.
bool OscSnapshotManager::OneSnapshot::process(OscSnapshotRequest& request)
{
    const OscMessage& arguments = request.GetMessage();
    bool handled = false;
    if (request.store)
    {
        // The state is kept in the request, so that further snapshots processed with the same
        // request store the same state without its being made again.
        if (!request.hasState)
        {
            request.state = manager->owner->GetStateAsOscBundle();
            request.hasState = true;
        }
        // A copy, because setContent moves from it and the request's state must stay whole for the
        // next snapshot.
        OscBundle state(request.state);
        manager->checkNumMessages(content.GetNumElements(), state.GetNumElements(), 184);
        manager->checkNumBytes(contentBytes, W::ContentBytesOf(state), 184);
        // Counted before the move below, after which the state no longer has its messages.
        const unsigned long long made = keptUnits(state);
        manager->setContent(*this, std::move(state));
        manager->earn(made, contentBytes);
        manager->notify();
        handled = true;
    }
    if (request.recall)
    {
        manager->replay(content);
        handled = true;
    }
    if (request.exportOne)
    {
        exportToFile(File::CleanPresetFilenameFromMaxMSP(arguments.GetArgument(0).GetStringValue()));
        handled = true;
    }
    if (request.exportContent)
    {
        exportContentToFile(File::CleanPresetFilenameFromMaxMSP(arguments.GetArgument(0).GetStringValue()));
        handled = true;
    }
    if (request.copy)
    {
        content.CopyToClipboard(String::NewLine());
        handled = true;
    }
    if (request.copyWith)
    {
        content.CopyToClipboard(arguments.GetArgument(0).GetStringValue());
        handled = true;
    }
    if (request.name)
    {
        const String& newName = arguments.GetArgument(0).GetStringValue();
        manager->checkNumBytes(name.GetLength(), newName.GetLength(), 219);
        // In place of the old name: only the bytes beyond it earn.
        const unsigned long long added = newName.GetLength() - std::min(newName.GetLength(), name.GetLength());
        setName(newName);
        // Renaming from 6 bytes to 10 earns for 4, and from 10 to 6 for none, so renaming back and
        // forth at the same lengths earns only on the longer side.
        manager->earn(W::Product(W::heldPerByte, added), added);
        manager->notify();
        handled = true;
    }
    if (request.messageNumber)
    {
        setNumMessages(arguments.GetArgument(0).GetUnsignedInt64Value());
        handled = true;
    }
    // Comes last, so that a message that both sets the number and places a message finds the new
    // places. It gives false when no message was replaced, which leaves the result of the earlier
    // rows as it is.
    if (replaceMessages(request))
        handled = true;
    return handled;
}

// Puts one message in the place of one or several, so the number of messages stays the same while
// contentBytes, contentArguments and the manager's numBytes move together. Returns false if the
// number is 0 or beyond the last message, or if the wildcards match none.
bool OscSnapshotManager::OneSnapshot::replaceMessages(OscSnapshotRequest& request)
{
    if (!request.place)
        return false;
    const OscMessage& placed = request.GetPlaced();
    const unsigned long long newBytes = 4 + W::BytesOf(placed);
    const unsigned long count = content.GetNumElements();
    // Whether putting the message in place of the element fills a place (a place put in a place
    // replaces it).
    const bool placedIsPlace = placed.GetNumArguments() == 0 && placed.GetPattern().GetText().GetLength() == 1;
    const auto fills = [&](const OscBundle::Element& old) { return !placedIsPlace && isPlace(old); };
    // A number names one message at once; only a word with wildcards is tried on every number.
    if (!request.PlaceByWildcard())
    {
        const unsigned long long j = request.PlaceNumber();
        if (j == 0 || j > count)
            return false;
        const OscBundle::Element& old = content[static_cast<unsigned long>(j - 1)];
        const unsigned long long oldBytes = W::ElementBytesOf(old);
        manager->checkNumBytes(oldBytes, newBytes, 256);
        // After the check, which may raise, and before the first change, so that the rollback
        // still finds the old messages.
        manager->rollback->Changing(*this);
        // A place filled earns the whole making; a message replaced, only the bytes beyond its own.
        const unsigned long long added = newBytes - (fills(old) ? 0 : std::min(oldBytes, newBytes));
        // Has to be read before Replace, since old refers to the element that is about to be
        // replaced.
        contentArguments = contentArguments - W::ArgumentsOf(old) + placed.GetNumArguments();
        content.Replace(static_cast<unsigned long>(j - 1), placed);
        contentBytes = contentBytes - oldBytes + newBytes;
        manager->numBytes = manager->numBytes - oldBytes + newBytes;
        // Earns the part of the making that is new: a message of 40 bytes over one of 30 earns
        // 10/40 of its units, and one that fills a place earns them whole. Multiplying first keeps
        // small parts from being rounded to 0, and newBytes is at least 4, so the division is
        // defined.
        manager->earn(W::Product(W::KeptUnitsOf(placed), added) / newBytes, added);
        return true;
    }
    if (request.CountPlaceMatches(count) == 0)
        return false;
    // The first pass only sums up, so that the bound is checked for all the replacements together
    // and a raise leaves the content untouched. The second pass replaces.
    unsigned long long oldBytes = 0;
    unsigned long long oldArguments = 0;
    unsigned long long matches = 0;
    unsigned long long added = 0;
    for (unsigned long j = 1; j <= count; ++j)
    {
        if (!request.PlaceMatches(j))
            continue;
        const unsigned long long bytes = W::ElementBytesOf(content[j - 1]);
        oldBytes += bytes;
        oldArguments += W::ArgumentsOf(content[j - 1]);
        added += newBytes - (fills(content[j - 1]) ? 0 : std::min(bytes, newBytes));
        ++matches;
    }
    manager->checkNumBytes(oldBytes, W::Product(matches, newBytes), 256);
    manager->rollback->Changing(*this);
    for (unsigned long j = 1; j <= count; ++j)
        if (request.PlaceMatches(j))
            content.Replace(j - 1, placed);
    // The old sizes come from the first pass, as the replaced messages are gone by now. Three
    // matches of 12 bytes replaced by a message of 40 take off 36 and add 120.
    contentBytes = contentBytes - oldBytes + matches * newBytes;
    contentArguments = contentArguments - oldArguments + matches * placed.GetNumArguments();
    manager->numBytes = manager->numBytes - oldBytes + matches * newBytes;
    manager->earn(W::Product(W::KeptUnitsOf(placed), added) / newBytes, added);
    return true;
}

//==============================================================================
OscSnapshotManager::OscSnapshotManager(OscInterface& snapshotOwner)
    : owner(&snapshotOwner), rollback(std::make_unique<OscSnapshotRollback>(*this))
{
}

// Defined where OscSnapshotRollback is a complete type, which its unique_ptr needs in order to
// delete it.
OscSnapshotManager::~OscSnapshotManager() = default;

// Ends one level of holding. Only the outermost one sends the notice, and only if a change asked
// for it meanwhile, so many changes give a single notice. The level is lowered first, because
// notify would otherwise just mark the notice as due again.
OscSnapshotManager::HeldNotices::~HeldNotices()
{
    if (--manager.heldNotices > 0 || !manager.noticeDue)
        return;
    manager.noticeDue = false;
    // A destructor must not let an exception out, which would end the program, so what a listener
    // raises stops here.
    try
    {
        manager.notify();
    }
    catch (...)
    {
    }
}

void OscSnapshotManager::notify()
{
    if (heldNotices > 0)
    {
        noticeDue = true;
        return;
    }
    for (unsigned long i = 0; i < listeners.Size(); ++i)
        listeners[i]->SnapshotChanged(*owner);
}

// Makes the index list, the free indices and the ordered lookup follow the snapshots again after
// some were removed or renumbered. The list keeps the order of the positions, as the export writes
// it next to the number of snapshots.
void OscSnapshotManager::rebuildIndices()
{
    Vector<unsigned int> rebuilt;
    rebuilt.Reserve(snapshots.Size());
    freeIndices.Clear();
    for (const OneSnapshot* snapshot : snapshots)
    {
        rebuilt.PushBack(snapshot->index);
        freeIndices.Take(snapshot->index);
    }
    indices.SwapWith(rebuilt);
    byIndexValid = false;
    ++listChanges;
}

// The count is the total there would be afterwards, not the number to add; a count equal to the
// bound passes. The import check calls it too, so both refuse with the same words.
void OscSnapshotManager::checkNumSnapshots(unsigned long long count, unsigned long line)
{
    if (count > maximumNumSnapshots)
        throw Exception(String("too many snapshots: ") << String(count) << " (at most " << String(maximumNumSnapshots)
                                                       << ")",
                        KEL_LOCATION("KelOscSnapshotManager", line), true, false);
}

// Checks no bound and draws nothing: callers do both before they call. The index has to be free
// and usually comes from SmallestFree. Only the name is counted here, as the content is still
// empty.
void OscSnapshotManager::appendSnapshot(unsigned int index)
{
    rollback->ChangingList();
    const unsigned long position = snapshots.Size();
    const String name = untitledName(index);
    snapshots.PushBack(new OneSnapshot(*this, name, index));
    numBytes += name.GetLength();
    indices.PushBack(index);
    freeIndices.Take(index);
    ++listChanges;
    // In the ordered lookup, the new position comes after every one of a smaller or equal index.
    if (byIndexValid)
    {
        // With indices 1 and 3 at positions 0 and 1, a new index 2 at position 2 goes before the
        // 3, and the lookup becomes 0, 2, 1. Taking the upper bound keeps equal indices in order
        // of position.
        const auto at = std::upper_bound(byIndex.begin(), byIndex.end(), index,
                                         [&](unsigned int value, unsigned long p) { return value < snapshots[p]->index; });
        byIndex.Insert(static_cast<unsigned long>(at - byIndex.begin()), position);
    }
}

// Asks whether the count fits once the replaced messages are gone. Under a bound of 100 with 90
// held, replacing 30 leaves 60 others and room for 40. The replaced ones must be part of
// numMessages, or the subtraction would wrap.
void OscSnapshotManager::checkNumMessages(unsigned long replaced, unsigned long long count, unsigned long line) const
{
    const unsigned long others = numMessages - replaced;
    const unsigned long room = maximumNumMessages - std::min(others, maximumNumMessages);
    if (count <= room)
        return;
    throw Exception(String("too many messages for a snapshot: ")
                        << String(count) << " (at most " << String(room) << ", the snapshots hold at most "
                        << String(maximumNumMessages) << " messages together)",
                    KEL_LOCATION("KelOscSnapshotManager", line), true, false);
}

// Works as checkNumMessages does, for content and names together. Passing 0 as replaced means that
// the bytes come on top of what is held. Both subtractions are limited, so the room ends at 0 and
// cannot wrap.
void OscSnapshotManager::checkNumBytes(unsigned long long replaced, unsigned long long bytes, unsigned long line) const
{
    const unsigned long long others = numBytes - std::min(replaced, numBytes);
    const unsigned long long room = maximumNumBytes - std::min(others, maximumNumBytes);
    if (bytes <= room)
        return;
    throw Exception(String("too many bytes for a snapshot: ")
                        << String(bytes) << " (at most " << String(room) << ", the snapshots hold at most "
                        << String(maximumNumBytes) << " bytes together)",
                    KEL_LOCATION("KelOscSnapshotManager", line), true, false);
}

// Puts the content in and moves the totals by the difference. Nothing is checked here: callers ask
// checkNumMessages and checkNumBytes first, and earn for the new content afterwards.
void OscSnapshotManager::setContent(OneSnapshot& snapshot, OscBundle&& newContent)
{
    const unsigned long long bytes = W::ContentBytesOf(newContent);
    // Read before the rollback is told, since it may take the content away and leave nothing to
    // count. The old bytes are still known from contentBytes.
    const unsigned long count = snapshot.content.GetNumElements();
    // Within a replay the earlier content may be taken, to be put back.
    rollback->Replacing(snapshot);
    // Has to come before numBytes changes: the credit is worked out from the freed bytes and a
    // total that still includes them. deleteSnapshots keeps the same order.
    release(snapshot.contentBytes);
    numMessages = numMessages - count + newContent.GetNumElements();
    numBytes = numBytes - snapshot.contentBytes + bytes;
    snapshot.contentBytes = bytes;
    snapshot.contentArguments = W::ArgumentsOf(newContent);
    snapshot.content = std::move(newContent);
}

// Besides the credit, madeBytes grows by what was made; ProcessMessage compares it before and
// after the rows to see whether they made anything.
void OscSnapshotManager::earn(unsigned long long units, unsigned long long bytes) noexcept
{
    credit = W::Sum(credit, W::Credit(units, bytes));
    madeBytes += bytes;
}

void OscSnapshotManager::release(unsigned long long bytes) noexcept
{
    credit = W::CreditAfterFreeing(credit, bytes, numBytes);
}

// The argument and byte counts kept beside the content spare a walk through its messages, which is
// why they must change whenever the content does.
unsigned long long OscSnapshotManager::heldUnits(const OneSnapshot& snapshot) noexcept
{
    return W::HeldUnits(snapshot.content.GetNumElements(), snapshot.contentArguments, snapshot.contentBytes);
}

unsigned long long OscSnapshotManager::handledUnits(const OneSnapshot& snapshot) noexcept
{
    return W::HandledUnits(snapshot.content.GetNumElements(), snapshot.contentArguments, snapshot.contentBytes);
}

unsigned long long OscSnapshotManager::freedUnits(const OneSnapshot& snapshot) noexcept
{
    return W::Product(W::freedPerMessage, snapshot.content.GetNumElements());
}

// Orders the positions by index only when a lookup needs it. The sort is stable, so snapshots that
// share an index stay in order of position, and positionOfIndex relies on that to find the first
// one. The flag is set last, so a raise on the way leaves the lookup marked as not made.
void OscSnapshotManager::makeByIndex()
{
    if (byIndexValid)
        return;
    W::Draw(W::Product(W::perSnapshotVisited * 8, snapshots.Size()), [] { return String("ordering the snapshots"); });
    std::vector<unsigned long> order(snapshots.Size());
    for (unsigned long position = 0; position < order.size(); ++position)
        order[position] = position;
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned long a, unsigned long b) { return snapshots[a]->index < snapshots[b]->index; });
    byIndex.Clear();
    byIndex.Reserve(order.size());
    for (const unsigned long position : order)
        byIndex.PushBack(position);
    byIndexValid = true;
}

// Gives the positions in ascending order, as deleteSnapshots needs them. A word with wildcards is
// tried on every snapshot, while a plain number is searched in the ordered lookup and may still
// give several: with indices 5, 2, 5, the number 5 gives positions 0 and 2.
void OscSnapshotManager::addressedPositions(const OscSnapshotRequest& request, Vector<unsigned long>& positions)
{
    positions.Clear();
    if (!request.addressesSnapshots)
        return;
    if (request.byWildcard)
    {
        // The word matched against every snapshot's index.
        const unsigned long count = snapshots.Size();
        W::Draw(W::Product(count, W::perSnapshotVisited + W::matchPerTry + W::matchPerByte * request.IndexWordBytes()),
                [&] { return String("matching ") << String(count) << " snapshots"; });
        positions.Reserve(count);
        for (unsigned long position = 0; position < count; ++position)
            if (request.Addresses(snapshots[position]->index))
                positions.PushBack(position);
        return;
    }
    // Only the snapshots whose index the word names, found by their index.
    if (!request.hasIndex)
        return;
    makeByIndex();
    const auto first = std::lower_bound(byIndex.begin(), byIndex.end(), request.index,
                                        [&](unsigned long position, unsigned long long value) {
                                            return snapshots[position]->index < value;
                                        });
    for (auto at = first; at != byIndex.end() && snapshots[*at]->index == request.index; ++at)
        positions.PushBack(*at);
    std::sort(positions.begin(), positions.end());
}

void OscSnapshotManager::replay(const OscBundle& bundle)
{
    const OscReplayGuard guard;
    W::Draw(W::HeldUnitsOf(bundle), [&] {
        return String("copying ") << String(bundle.GetNumElements()) << " messages to replay";
    });
    // The bundle may be the content of a snapshot, and a replayed message may store into that same
    // snapshot or delete it. The copy keeps the messages in existence until the last one is
    // processed.
    const OscBundle copy(bundle);
    owner->processBundle(copy, MessageFlag(0));
}

void OscSnapshotManager::postSaved(const File& file) const
{
    // The name written: the text form adds ".txt" to a name without extension.
    File written(file);
    if (!written.HasAnExtension())
        written.AppendExtension(String(".txt"));
    owner->SendMessage(String("file saved: ") << written.GetFullPathName().Quoted('"'));
}

// Whatever may refuse the addition comes before appendSnapshot: the number of snapshots, the
// bounds for the state and the work. A refused call therefore leaves no empty snapshot behind.
void OscSnapshotManager::AddNewSnapshot(bool storeState)
{
    checkNumSnapshots(snapshots.Size() + 1ull, 379);
    const unsigned int index = freeIndices.SmallestFree();
    OscBundle state;
    if (storeState)
    {
        state = owner->GetStateAsOscBundle();
        checkNumMessages(0, state.GetNumElements(), 359);
        checkNumBytes(0, W::ContentBytesOf(state) + 24, 359);
        W::Draw(W::Sum(W::perSnapshot, keptUnits(state)), [] { return String("adding a snapshot"); });
    }
    else
    {
        checkNumBytes(0, 24, 359);
        W::Draw(W::perSnapshot, [] { return String("adding a snapshot"); });
    }
    // Counted while the state still has its messages, as setContent moves them away.
    const unsigned long long made = storeState ? W::Sum(W::perSnapshot, keptUnits(state)) : W::perSnapshot;
    appendSnapshot(index);
    if (storeState)
        setContent(*snapshots[snapshots.Size() - 1], std::move(state));
    earn(made, snapshots[snapshots.Size() - 1]->GetNumBytes());
    notify();
}

// The work is summed up and drawn before the first deletion. With no snapshot left, the totals,
// the credit and both lookups are simply emptied, without rebuildIndices. Listeners are told even
// if there was nothing to delete.
void OscSnapshotManager::Clear()
{
    unsigned long long units = W::Product(W::perSnapshot, snapshots.Size());
    for (const OneSnapshot* snapshot : snapshots)
        units = W::Sum(units, freedUnits(*snapshot));
    W::Draw(units, [&] { return String("deleting ") << String(snapshots.Size()) << " snapshots"; });
    rollback->DeletingAll();
    rollback->Delete(snapshots.GetVector());
    indices.Clear();
    freeIndices.Clear();
    numMessages = 0;
    numBytes = 0;
    credit = 0;
    byIndexValid = false;
    ++listChanges;
    notify();
}

// The positions have to be ascending, in range and without duplicates, because one pass over the
// list compares them in turn. The work for all of them is drawn first, so that a refusal comes
// before any is gone. The caller notifies.
void OscSnapshotManager::deleteSnapshots(const Vector<unsigned long>& positions)
{
    if (positions.IsEmpty())
        return;
    unsigned long long units = W::Product(W::perSnapshotVisited, snapshots.Size());
    for (const unsigned long position : positions)
        units = W::Sum(units, W::Sum(W::perSnapshot, freedUnits(*snapshots[position])));
    W::Draw(units, [&] { return String("deleting ") << String(positions.Size()) << " snapshots"; });
    rollback->Deleting(positions);
    // The kept ones move down in one pass.
    Vector<OneSnapshot*>& items = snapshots.GetVector();
    unsigned long kept = 0;
    unsigned long next = 0;
    for (unsigned long position = 0; position < items.Size(); ++position)
    {
        if (next < positions.Size() && positions[next] == position)
        {
            ++next;
            numMessages -= items[position]->content.GetNumElements();
            release(items[position]->GetNumBytes());
            numBytes -= items[position]->GetNumBytes();
            rollback->Delete(items[position]);
            items[position] = nullptr;
            continue;
        }
        // With positions 0 and 2 of four removed, the snapshots at 1 and 3 move to 0 and 1. A slot
        // is read before it can be overwritten, as kept never passes position.
        items[kept++] = items[position];
    }
    // What is left at the end are null pointers or second copies of pointers that moved down. Only
    // the pointers are dropped, from the back, so nothing has to shift.
    while (items.Size() > kept)
        items.RemoveAt(static_cast<long long>(items.Size() - 1));
    rebuildIndices();
}

// The result is true whenever the call returns; a refusal comes as an exception. The position has
// to be that of a held snapshot.
bool OscSnapshotManager::RemoveSnapshot(unsigned long position)
{
    Vector<unsigned long> one;
    one.PushBack(position);
    deleteSnapshots(one);
    notify();
    return true;
}

// Adds empty snapshots, or deletes those at the end of the list, until the count is met. An equal
// count changes nothing and sends no notice.
void OscSnapshotManager::setNumSnapshots(unsigned long long count)
{
    // The count as given, before it is narrowed.
    checkNumSnapshots(count, 262);
    if (snapshots.Size() < count)
    {
        const unsigned long long more = count - snapshots.Size();
        // Their names ("untitled " and the index) are counted as at most 14 bytes each.
        checkNumBytes(0, W::Product(more, 14), 262);
        W::Draw(W::Product(more, W::perSnapshot), [&] { return String("adding ") << String(more) << " snapshots"; });
        // As repeated AddNewSnapshot(false) would; the lookup is made again once, when needed.
        byIndexValid = false;
        // The bytes earned for are those the new names really took, not the 14 a name that the
        // check above allows for.
        const unsigned long long before = numBytes;
        while (snapshots.Size() < count)
            appendSnapshot(freeIndices.SmallestFree());
        earn(W::Product(more, W::perSnapshot), numBytes - before);
        notify();
    }
    else if (snapshots.Size() > count)
    {
        Vector<unsigned long> positions;
        for (unsigned long position = static_cast<unsigned long>(count); position < snapshots.Size(); ++position)
            positions.PushBack(position);
        deleteSnapshots(positions);
        notify();
    }
}

// Does for one position what the store row does for a message. The state is needed only once here,
// so it is moved in without a copy, after its units have been counted.
void OscSnapshotManager::StoreSnaphot(unsigned long position)
{
    OscBundle state = owner->GetStateAsOscBundle();
    checkNumMessages(snapshots[position]->content.GetNumElements(), state.GetNumElements(), 433);
    checkNumBytes(snapshots[position]->contentBytes, W::ContentBytesOf(state), 433);
    const unsigned long long made = keptUnits(state);
    setContent(*snapshots[position], std::move(state));
    earn(made, snapshots[position]->contentBytes);
    notify();
}

void OscSnapshotManager::RecallSnaphot(unsigned long position)
{
    replay(snapshots[position]->content);
}

void OscSnapshotManager::SetSnapshotTitle(unsigned long position, const String& name)
{
    // Found before setName replaces the old name, whose length it needs.
    const unsigned long long added = name.GetLength() - std::min(name.GetLength(), snapshots[position]->name.GetLength());
    snapshots[position]->setName(name);
    earn(W::Product(W::heldPerByte, added), added);
    notify();
}

// Ignores null and a listener that is already there, so that a listener is called once for a
// notice.
void OscSnapshotManager::AddListener(Listener* listener)
{
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void OscSnapshotManager::RemoveListener(Listener* listener)
{
    listeners.RemoveAt(listeners.IndexOf(listener));
}

//==============================================================================
OscBundle OscSnapshotManager::GetAsOscBundle() const
{
    // The order of the rows is what lets the export be read back: the number makes the snapshots,
    // the indices renumber them, and only then do rows such as "/snapshot/4/name" find the
    // snapshot they belong to.
    const ExportAddresses& addresses = ExportAddresses::Get();
    OscBundle bundle;
    bundle.AddNewMessage(OscAddressPattern(addresses.number), static_cast<long long>(snapshots.Size()));
    bundle.AddNewMessage<unsigned int>(OscAddressPattern(addresses.indices), indices);
    for (const OneSnapshot* snapshot : snapshots)
        bundle.AddFlattening(snapshot->GetAsOscBundle());
    return bundle;
}

// The bytes passed in already include the names. The prefix is counted for each message, because
// the export puts the snapshot's address and the message's number before its own address.
unsigned long long OscSnapshotManager::ExportBytesOf(unsigned long long count, unsigned long long messages,
                                                     unsigned long long bytes, bool whole) noexcept
{
    // The whole form's indices take 4 bytes a snapshot.
    return W::Sum(W::Sum(bytes, W::Product(exportPrefixBytes, messages)),
                  W::Product(exportRowsBytes + (whole ? 4 : 0), count));
}

// Three snapshots with 10 messages in all count as 16 messages, as two rows come with each
// snapshot.
unsigned long long OscSnapshotManager::ExportUnitsOf(unsigned long long count, unsigned long long messages,
                                                     unsigned long long arguments, unsigned long long bytes,
                                                     bool whole) noexcept
{
    // Each snapshot's name and count rows are messages of one argument each.
    return W::WrittenUnits(W::Sum(messages, W::Product(2, count)), W::Sum(arguments, W::Product(2, count)),
                           ExportBytesOf(count, messages, bytes, whole));
}

unsigned long long OscSnapshotManager::ExportBytes() const noexcept
{
    return ExportBytesOf(snapshots.Size(), numMessages, numBytes, true);
}

// The arguments have no running total, unlike messages and bytes, so they are added up from the
// snapshots.
unsigned long long OscSnapshotManager::ExportUnits() const noexcept
{
    unsigned long long arguments = 0;
    for (const OneSnapshot* snapshot : snapshots)
        arguments = W::Sum(arguments, snapshot->contentArguments);
    return ExportUnitsOf(snapshots.Size(), numMessages, arguments, numBytes, true);
}

// Returns nothing: a bundle that does not fit raises, and the manager is left as it is, since the
// check works on its own copy of the sizes.
void OscSnapshotManager::CheckImport(const OscBundle& bundle) const
{
    OscSnapshotImportCheck(*this).Check(bundle);
}

// The file is counted only once both the files and the work were allowed, but before the saving,
// so an attempt that fails to save counts as well.
bool OscSnapshotManager::exportAllToFile(const File& file) const
{
    W::CheckFiles(1);
    W::Draw(ExportUnits(), [&] { return String("exporting ") << String(snapshots.Size()) << " snapshots"; });
    W::CountFiles(1);
    const bool saved = GetAsOscBundle().SaveAs(file, Overwrite::Yes);
    if (saved)
        postSaved(file);
    return saved;
}

//==============================================================================
unsigned long OscSnapshotManager::positionOfIndex(unsigned long index, unsigned long line)
{
    makeByIndex();
    const auto value = static_cast<unsigned int>(index);
    const auto at = std::lower_bound(byIndex.begin(), byIndex.end(), value, [&](unsigned long position, unsigned int v) {
        return snapshots[position]->index < v;
    });
    // The search finds the first index that is not smaller, which need not be equal: with indices
    // 1 and 4, looking for 3 stops at 4. The end is tested first, since there is no position to
    // read there.
    if (at == byIndex.end() || snapshots[*at]->index != value)
        throw Exception(String("invalid snapshot index : ") << String(index),
                        KEL_LOCATION("KelOscSnapshotManager", line), true, false);
    // The first position of that index: byIndex keeps positions of an index in order.
    return *at;
}

// Turns both indices into positions before anything is replayed, so an invalid one raises with the
// state unchanged. If both are invalid, the first is reported.
void OscSnapshotManager::Interpolate(unsigned long indexA, unsigned long indexB, double percent)
{
    const unsigned long positionA = positionOfIndex(indexA, 557);
    const unsigned long positionB = positionOfIndex(indexB, 563);
    interpolate(positionA, positionB, percent);
}

// Names need not be unique: the first snapshot of that name counts. It gives an index, which the
// other form turns into a position.
void OscSnapshotManager::Interpolate(const String& nameA, const String& nameB, double percent)
{
    // Covers both searches at once, with one unit for every 8 characters of the two names
    // together: lengths of 16 and 24 add 5 for each snapshot.
    W::Draw(W::Product(snapshots.Size(), W::perSnapshotVisited + W::matchPerTry
                                             + (nameA.GetLength() + nameB.GetLength()) / 8),
            [&] { return String("finding two of ") << String(snapshots.Size()) << " snapshots by name"; });
    const auto indexOf = [&](const String& name, unsigned long line) {
        for (const OneSnapshot* snapshot : snapshots)
            if (snapshot->name == name)
                return static_cast<unsigned long>(snapshot->index);
        throw Exception(String("invalid snapshot name : ") << ErrorText::Quoted(name),
                        KEL_LOCATION("KelOscSnapshotManager", line), true, false);
    };
    const unsigned long indexA = indexOf(nameA, 534);
    const unsigned long indexB = indexOf(nameB, 541);
    Interpolate(indexA, indexB, percent);
}

// Limits the percentage to the range from 0 to 100: -5 gives 0 and 150 gives 100. A comparison
// with NaN is false, which leads to the 0 branch.
void OscSnapshotManager::interpolate(unsigned long positionA, unsigned long positionB, double percent)
{
    OscBundleInterpolator interpolator;
    interpolator.onlyChanges = true;
    // A NaN percentage counts as 0.
    interpolator.percentage = percent >= 0.0 ? std::fmin(percent, 100.0) : 0.0;
    // The result belongs to the local interpolator, so it can be processed without the copy that
    // replay makes, even if a message changes one of the two snapshots.
    interpolator.UpdateBetween(snapshots[positionA]->content, snapshots[positionB]->content);
    const OscReplayGuard guard;
    owner->processBundle(interpolator.interpolatedBundle, MessageFlag(0));
}
} // namespace kel
