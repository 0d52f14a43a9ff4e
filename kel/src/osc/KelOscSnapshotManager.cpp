#include "osc/KelOscSnapshotManager.h"

#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscBundleInterpolator.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscPresetManager.h"
#include "osc/KelOscReplayGuard.h"
#include "text/KelErrorText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kel
{
namespace
{
/** The name a snapshot added without one gets. */
String untitledName(unsigned int index)
{
    String name("untitled ");
    name << String(index);
    return name;
}

/** The addresses the manager and its snapshots compare with, made once. */
struct SnapshotAddresses
{
    OscAddress clear{"/snapshot/clear"};
    OscAddress add{"/snapshot/add"};
    OscAddress number{"/snapshot/number"};
    OscAddress indices{"/snapshot/indices"};
    OscAddress exportAll{"/snapshot/export"};
    OscAddress import{"/snapshot/import"};
    OscAddress interpolate{"/snapshot/interpolate"};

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

    static const SnapshotAddresses& Get()
    {
        static const SnapshotAddresses addresses;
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

/** "/" + the words of the text and the number. */
OscAddress numberedAddress(const char* text, unsigned int number)
{
    String address(text);
    address << String(number);
    return OscAddress(address);
}

bool holdsWildcard(const String& word) noexcept
{
    return word.ContainsAnyOf("*?{}[]");
}

/** The value of a word written as String writes an unsigned number ("0", or digits without a
    leading 0) when it is at most maximum: the only words that match such a number's text. */
bool numberOf(const String& word, unsigned long long maximum, unsigned long long& value) noexcept
{
    const std::string& text = word.GetStdString();
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    unsigned long long v = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<unsigned long long>(c - '0');
        if (digit > maximum || v > (maximum - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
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

void OscSnapshotManager::OneSnapshot::setIndex(unsigned int newIndex)
{
    if (newIndex == index)
        return;
    root = numberedAddress("/snapshot/", newIndex);
    index = newIndex;
}

OscBundle OscSnapshotManager::OneSnapshot::GetAsOscBundle() const
{
    const SnapshotAddresses& addresses = SnapshotAddresses::Get();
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

bool OscSnapshotManager::OneSnapshot::exportContentToFile(const File& file) const
{
    return saveAs(content, file);
}

void OscSnapshotManager::OneSnapshot::setNumMessages(unsigned long long count)
{
    // The count as given, before anything is made.
    manager->checkNumMessages(content.GetNumElements(), count, 118);
    OscBundle places;
    places.SetTimeTag(content.GetTimeTag());
    places.Reserve(static_cast<unsigned long>(count));
    for (unsigned long long i = 0; i < count; ++i)
        places.Add(OscMessage(OscAddressPattern(CommonPatterns::slash())));
    manager->setContent(*this, std::move(places));
}

bool OscSnapshotManager::OneSnapshot::ProcessMessage(const OscMessage& message, const MessageFlag&)
{
    if (message.GetPattern().GetNumComponents() < 3 || !message.GetPattern().StartsWith(GetRootOscPattern()))
        return false;

    const SnapshotAddresses& addresses = SnapshotAddresses::Get();
    const OscMessage rest = message.WithFirstPatternsTrimmed(2);
    bool handled = false;

    if (hasNoArgument(rest) && (rest.PatternMatches(addresses.store) || rest.PatternMatches(addresses.save)))
    {
        OscBundle state = manager->owner->GetStateAsOscBundle();
        manager->checkNumMessages(content.GetNumElements(), state.GetNumElements(), 184);
        manager->setContent(*this, std::move(state));
        manager->notify();
        handled = true;
    }
    if (hasNoArgument(rest) && (rest.PatternMatches(addresses.recall) || rest.PatternMatches(addresses.load)))
    {
        manager->replay(content);
        handled = true;
    }
    if (hasOneString(rest) && rest.PatternMatches(addresses.exportOne))
    {
        exportToFile(File::CleanPresetFilenameFromMaxMSP(rest.GetArgument(0).GetStringValue()));
        handled = true;
    }
    if (hasOneString(rest) && rest.PatternMatches(addresses.exportContent))
    {
        exportContentToFile(File::CleanPresetFilenameFromMaxMSP(rest.GetArgument(0).GetStringValue()));
        handled = true;
    }
    if (hasNoArgument(rest) && rest.PatternMatches(addresses.copyToClipboard))
    {
        content.CopyToClipboard(String::NewLine());
        handled = true;
    }
    if (hasOneString(rest) && rest.PatternMatches(addresses.copyToClipboard))
    {
        content.CopyToClipboard(rest.GetArgument(0).GetStringValue());
        handled = true;
    }
    if (hasOneString(rest) && rest.PatternMatches(addresses.name))
    {
        name = rest.GetArgument(0).GetStringValue();
        manager->notify();
        handled = true;
    }
    if (rest.CheckArgumentsFormat("u", true) && rest.PatternMatches(addresses.messageNumber))
    {
        setNumMessages(rest.GetArgument(0).GetUnsignedInt64Value());
        handled = true;
    }
    if (replaceMessages(rest))
        handled = true;
    return handled;
}

bool OscSnapshotManager::OneSnapshot::replaceMessages(const OscMessage& rest)
{
    // "/message/j/...": the content's message j takes what follows "/message/j"; nothing
    // following is the address "/", as the export writes a message of that address.
    const OscAddressPattern& restPattern = rest.GetPattern();
    if (restPattern.GetNumComponents() < 2 || !restPattern.StartsWith(SnapshotAddresses::Get().message))
        return false;
    const String& numberWord = restPattern.GetComponents()[1];
    const unsigned long count = content.GetNumElements();
    // A number names one message at once; only a word with wildcards is tried on every number.
    if (!holdsWildcard(numberWord))
    {
        unsigned long long j = 0;
        if (!numberOf(numberWord, count, j) || j == 0)
            return false;
        content.Replace(static_cast<unsigned long>(j - 1), rest.WithFirstPatternsTrimmed(2));
        return true;
    }
    bool handled = false;
    for (unsigned long j = 1; j <= count; ++j)
    {
        if (!OscAddressPattern::matchOscPattern(numberWord, String(j)))
            continue;
        content.Replace(j - 1, rest.WithFirstPatternsTrimmed(2));
        handled = true;
    }
    return handled;
}

//==============================================================================
OscSnapshotManager::OscSnapshotManager(OscInterface& snapshotOwner) : owner(&snapshotOwner) {}

void OscSnapshotManager::notify()
{
    for (unsigned long i = 0; i < listeners.Size(); ++i)
        listeners[i]->SnapshotChanged(*owner);
}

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
}

void OscSnapshotManager::checkNumSnapshots(unsigned long long count, unsigned long line)
{
    if (count > maximumNumSnapshots)
        throw Exception(String("too many snapshots: ") << String(count) << " (at most " << String(maximumNumSnapshots)
                                                       << ")",
                        KEL_LOCATION("KelOscSnapshotManager", line), true, false);
}

void OscSnapshotManager::appendSnapshot(unsigned int index)
{
    const unsigned long position = snapshots.Size();
    snapshots.PushBack(new OneSnapshot(*this, untitledName(index), index));
    indices.PushBack(index);
    freeIndices.Take(index);
    // In the ordered lookup, the new position comes after every one of a smaller or equal index.
    if (byIndexValid)
    {
        const auto at = std::upper_bound(byIndex.begin(), byIndex.end(), index,
                                         [&](unsigned int value, unsigned long p) { return value < snapshots[p]->index; });
        byIndex.Insert(static_cast<unsigned long>(at - byIndex.begin()), position);
    }
}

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

void OscSnapshotManager::setContent(OneSnapshot& snapshot, OscBundle&& newContent)
{
    numMessages = numMessages - snapshot.content.GetNumElements() + newContent.GetNumElements();
    snapshot.content = std::move(newContent);
}

void OscSnapshotManager::addressedPositions(const OscMessage& message, Vector<unsigned long>& positions)
{
    positions.Clear();
    const OscAddressPattern& pattern = message.GetPattern();
    if (pattern.GetNumComponents() < 3)
        return;
    const String& word = pattern.GetComponents()[1];
    if (holdsWildcard(word))
    {
        positions.Reserve(snapshots.Size());
        for (unsigned long position = 0; position < snapshots.Size(); ++position)
            positions.PushBack(position);
        return;
    }
    // Only the snapshots whose index the word names, found by their index.
    unsigned long long index = 0;
    if (!numberOf(word, UINT32_MAX, index))
        return;
    if (!byIndexValid)
    {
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
    const auto first = std::lower_bound(byIndex.begin(), byIndex.end(), index,
                                        [&](unsigned long position, unsigned long long value) {
                                            return snapshots[position]->index < value;
                                        });
    for (auto at = first; at != byIndex.end() && snapshots[*at]->index == index; ++at)
        positions.PushBack(*at);
}

void OscSnapshotManager::replay(const OscBundle& bundle)
{
    const OscReplayGuard guard;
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

void OscSnapshotManager::AddNewSnapshot(bool storeState)
{
    checkNumSnapshots(snapshots.Size() + 1ull, 379);
    const unsigned int index = freeIndices.SmallestFree();
    OscBundle state;
    if (storeState)
    {
        state = owner->GetStateAsOscBundle();
        checkNumMessages(0, state.GetNumElements(), 359);
    }
    appendSnapshot(index);
    if (storeState)
        setContent(*snapshots[snapshots.Size() - 1], std::move(state));
    notify();
}

void OscSnapshotManager::Clear()
{
    snapshots.Clear();
    indices.Clear();
    freeIndices.Clear();
    numMessages = 0;
    byIndexValid = false;
    notify();
}

void OscSnapshotManager::deleteSnapshot(unsigned long position)
{
    numMessages -= snapshots[position]->content.GetNumElements();
    snapshots.DeleteAndRemove(position);
    rebuildIndices();
}

bool OscSnapshotManager::RemoveSnapshot(unsigned long position)
{
    deleteSnapshot(position);
    notify();
    return true;
}

void OscSnapshotManager::setNumSnapshots(unsigned long long count)
{
    // The count as given, before it is narrowed.
    checkNumSnapshots(count, 262);
    if (snapshots.Size() < count)
    {
        // As repeated AddNewSnapshot(false) would; the lookup is made again once, when needed.
        byIndexValid = false;
        while (snapshots.Size() < count)
        {
            appendSnapshot(freeIndices.SmallestFree());
            notify();
        }
    }
    else if (snapshots.Size() > count)
    {
        while (snapshots.Size() > count)
        {
            numMessages -= snapshots[snapshots.Size() - 1]->content.GetNumElements();
            snapshots.DeleteAndRemove(snapshots.Size() - 1);
        }
        rebuildIndices();
        notify();
    }
}

void OscSnapshotManager::StoreSnaphot(unsigned long position)
{
    OscBundle state = owner->GetStateAsOscBundle();
    checkNumMessages(snapshots[position]->content.GetNumElements(), state.GetNumElements(), 433);
    setContent(*snapshots[position], std::move(state));
    notify();
}

void OscSnapshotManager::RecallSnaphot(unsigned long position)
{
    replay(snapshots[position]->content);
}

void OscSnapshotManager::SetSnapshotTitle(unsigned long position, const String& name)
{
    snapshots[position]->name = name;
    notify();
}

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
    const SnapshotAddresses& addresses = SnapshotAddresses::Get();
    OscBundle bundle;
    bundle.AddNewMessage(OscAddressPattern(addresses.number), static_cast<long long>(snapshots.Size()));
    bundle.AddNewMessage<unsigned int>(OscAddressPattern(addresses.indices), indices);
    for (const OneSnapshot* snapshot : snapshots)
        bundle.AddFlattening(snapshot->GetAsOscBundle());
    return bundle;
}

void OscSnapshotManager::CheckImport(const OscBundle& bundle)
{
    // The last count each numbered snapshot is given, as the replay would leave it.
    std::unordered_map<unsigned long long, unsigned long long> messageCounts;
    const SnapshotAddresses& addresses = SnapshotAddresses::Get();
    const std::function<void(const OscBundle&)> check = [&](const OscBundle& part) {
        for (unsigned long i = 0; i < part.GetNumElements(); ++i)
        {
            if (const OscBundle* nested = part[i].GetBundle())
            {
                check(*nested);
                continue;
            }
            const OscMessage* message = part[i].GetMessage();
            if (message == nullptr || !message->CheckArgumentsFormat("u", true))
                continue;
            const OscAddressPattern& pattern = message->GetPattern();
            if (pattern == OscAddressPattern(addresses.number))
                checkNumSnapshots(message->GetArgument(0).GetUnsignedInt64Value(), 505);
            unsigned long long index = 0;
            if (pattern.GetNumComponents() == 4 && pattern.GetComponents()[0] == "snapshot"
                && numberOf(pattern.GetComponents()[1], UINT32_MAX, index) && pattern.GetComponents()[2] == "message"
                && pattern.GetComponents()[3] == "number")
                messageCounts[index] = message->GetArgument(0).GetUnsignedInt64Value();
        }
    };
    check(bundle);
    unsigned long long total = 0;
    for (const auto& count : messageCounts)
        total += std::min(count.second, static_cast<unsigned long long>(maximumNumMessages) + 1);
    if (total > maximumNumMessages)
        throw Exception(String("too many messages for the snapshots: ")
                            << String(total) << " (the snapshots hold at most " << String(maximumNumMessages)
                            << " messages together)",
                        KEL_LOCATION("KelOscSnapshotManager", 518), true, false);
}

bool OscSnapshotManager::exportAllToFile(const File& file) const
{
    const bool saved = GetAsOscBundle().SaveAs(file, Overwrite::Yes);
    if (saved)
        postSaved(file);
    return saved;
}

//==============================================================================
void OscSnapshotManager::Interpolate(unsigned long indexA, unsigned long indexB, double percent)
{
    const auto positionOf = [&](unsigned long index, unsigned long line) {
        for (unsigned long position = 0; position < snapshots.Size(); ++position)
            if (snapshots[position]->index == static_cast<unsigned int>(index))
                return position;
        throw Exception(String("invalid snapshot index : ") << String(index),
                        KEL_LOCATION("KelOscSnapshotManager", line), true, false);
    };
    const unsigned long positionA = positionOf(indexA, 557);
    const unsigned long positionB = positionOf(indexB, 563);
    interpolate(positionA, positionB, percent);
}

void OscSnapshotManager::Interpolate(const String& nameA, const String& nameB, double percent)
{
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

void OscSnapshotManager::interpolate(unsigned long positionA, unsigned long positionB, double percent)
{
    OscBundleInterpolator interpolator;
    interpolator.fromBundle = snapshots[positionA]->content;
    interpolator.toBundle = snapshots[positionB]->content;
    interpolator.onlyChanges = true;
    // A NaN percentage counts as 0.
    interpolator.percentage = percent >= 0.0 ? std::fmin(percent, 100.0) : 0.0;
    interpolator.updateInterpolatedBundle();
    replay(interpolator.interpolatedBundle);
}

//==============================================================================
bool OscSnapshotManager::ProcessMessage(const OscMessage& message, const MessageFlag&)
{
    if (!message.GetPattern().StartsWith(CommonPatterns::snapshot()))
        return false;

    const SnapshotAddresses& addresses = SnapshotAddresses::Get();
    bool handled = false;

    if (hasNoArgument(message) && message.PatternMatches(addresses.clear))
    {
        Clear();
        handled = true;
    }
    if (hasNoArgument(message) && message.PatternMatches(addresses.add))
    {
        AddNewSnapshot(true);
        handled = true;
    }
    if (hasOneString(message) && message.PatternMatches(addresses.add))
    {
        AddNewSnapshot(true);
        snapshots[snapshots.Size() - 1]->name = message.GetArgument(0).GetStringValue();
        notify();
        handled = true;
    }
    if (message.CheckArgumentsFormat("u", true) && message.PatternMatches(addresses.number))
    {
        setNumSnapshots(message.GetArgument(0).GetUnsignedInt64Value());
        handled = true;
    }
    if (message.PatternMatches(addresses.indices))
    {
        // Only the positions that have a value change; the export writes one per snapshot.
        const Vector<int> values = message.GetArgumentsAsIntArray();
        for (unsigned long k = 0; k < values.Size() && k < snapshots.Size(); ++k)
            snapshots[k]->setIndex(static_cast<unsigned int>(values[k]));
        rebuildIndices();
        handled = true;
    }
    if (hasOneString(message) && message.PatternMatches(addresses.exportAll))
    {
        exportAllToFile(File::CleanPresetFilenameFromMaxMSP(message.GetArgument(0).GetStringValue()));
        handled = true;
    }
    if (hasOneString(message) && message.PatternMatches(addresses.import))
    {
        const File file = OscPresetManager::FindFileToLoad(message.GetArgument(0).GetStringValue(), false);
        const OscBundle imported = OscBundle::CreateFrom(file);
        CheckImport(imported);
        replay(imported);
        handled = true;
    }
    if (message.CheckArgumentsFormat("uun", true) && message.PatternMatches(addresses.interpolate))
    {
        Interpolate(static_cast<unsigned long>(message.GetArgument(0).GetUnsignedIntValue()),
                    static_cast<unsigned long>(message.GetArgument(1).GetUnsignedIntValue()),
                    message.GetArgument(2).GetDoubleValue());
        handled = true;
    }
    if (message.CheckArgumentsFormat("ssn", true) && message.PatternMatches(addresses.interpolate))
    {
        Interpolate(message.GetArgument(0).GetStringValue(), message.GetArgument(1).GetStringValue(),
                    message.GetArgument(2).GetDoubleValue());
        handled = true;
    }

    // Each snapshot the message may address, in position order; one whose handling changed the
    // list is still the snapshot of that index, or is left out.
    bool snapshotHandled = false;
    Vector<unsigned long> positions;
    addressedPositions(message, positions);
    const bool byNumber = positions.IsNotEmpty() && !holdsWildcard(message.GetPattern().GetComponents()[1]);
    const unsigned int number = byNumber ? snapshots[positions[0]]->index : 0;
    // Several snapshots recalled for one message are one replay, bounded as a whole.
    std::optional<OscReplayGuard> fanOut;
    if (positions.Size() > 1 && !OscReplayGuard::IsReplaying())
        fanOut.emplace();
    for (const unsigned long position : positions)
        if (position < snapshots.Size() && (!byNumber || snapshots[position]->index == number)
            && snapshots[position]->ProcessMessage(message, MessageFlag(0)))
            snapshotHandled = true;
    if (snapshotHandled)
    {
        handled = true;
        notify();
    }

    if (snapshots.Size() > 0 && message.PatternEndsWith(addresses.deleteOne))
    {
        for (unsigned long position = snapshots.Size(); position-- > 0;)
        {
            if (message.GetPattern().GetNumComponents() < 3
                || !message.GetPattern().StartsWith(snapshots[position]->GetRootOscPattern()))
                continue;
            const OscMessage rest = message.WithFirstPatternsTrimmed(2);
            if (!hasNoArgument(rest) || !rest.PatternMatches(addresses.deleteOne))
                continue;
            deleteSnapshot(position);
            notify();
            handled = true;
        }
    }

    if (!handled)
        OscInterface::DetectIndexErrorNonContiguous(message, CommonPatterns::snapshot(), indices);
    return handled;
}
} // namespace kel
