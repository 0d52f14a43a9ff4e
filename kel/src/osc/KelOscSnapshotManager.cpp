#include "osc/KelOscSnapshotManager.h"

#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscBundleInterpolator.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscPresetManager.h"
#include "osc/KelOscReplayGuard.h"
#include "text/KelErrorText.h"

#include <cmath>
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
} // namespace

//==============================================================================
OscSnapshotManager::OneSnapshot::OneSnapshot(OscSnapshotManager& owningManager, const String& snapshotName,
                                             unsigned int snapshotIndex)
    : manager(&owningManager), name(snapshotName), index(snapshotIndex)
{
}

OscAddress OscSnapshotManager::OneSnapshot::GetRootOscPattern() const
{
    return numberedAddress("/snapshot/", index);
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

void OscSnapshotManager::OneSnapshot::setNumMessages(unsigned int count)
{
    if (count > maximumNumMessages)
        throw Exception(String("too many messages for a snapshot: ") << String(count) << " (at most "
                                                                      << String(maximumNumMessages) << ")",
                        KEL_LOCATION("KelOscSnapshotManager", 118), true, false);
    content.Clear();
    for (unsigned int i = 0; i < count; ++i)
        content.Add(OscMessage(OscAddressPattern(CommonPatterns::slash())));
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
        content = manager->owner->GetStateAsOscBundle();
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
        setNumMessages(rest.GetArgument(0).GetUnsignedIntValue());
        handled = true;
    }

    // "/message/j/...": the content's message j takes what follows "/message/j".
    const OscAddressPattern& restPattern = rest.GetPattern();
    if (restPattern.GetNumComponents() >= 3 && restPattern.StartsWith(addresses.message))
    {
        const String& numberWord = restPattern.GetComponents()[1];
        const unsigned long count = content.GetNumElements();
        for (unsigned long j = 1; j <= count; ++j)
        {
            if (!OscAddressPattern::matchOscPattern(numberWord, String(j)))
                continue;
            content.Replace(j - 1, rest.WithFirstPatternsTrimmed(2));
            handled = true;
        }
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
    for (const OneSnapshot* snapshot : snapshots)
        rebuilt.PushBack(snapshot->index);
    indices.SwapWith(rebuilt);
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
    unsigned int index = 1;
    while (indices.Contains(index))
        ++index;
    snapshots.PushBack(new OneSnapshot(*this, untitledName(index), index));
    rebuildIndices();
    if (storeState)
        snapshots[snapshots.Size() - 1]->content = owner->GetStateAsOscBundle();
    notify();
}

void OscSnapshotManager::Clear()
{
    snapshots.Clear();
    indices.Clear();
    notify();
}

void OscSnapshotManager::deleteSnapshot(unsigned long position)
{
    snapshots.DeleteAndRemove(position);
    rebuildIndices();
}

bool OscSnapshotManager::RemoveSnapshot(unsigned long position)
{
    deleteSnapshot(position);
    notify();
    return true;
}

void OscSnapshotManager::setNumSnapshots(unsigned int count)
{
    if (count > maximumNumSnapshots)
        throw Exception(String("too many snapshots: ") << String(count) << " (at most " << String(maximumNumSnapshots)
                                                       << ")",
                        KEL_LOCATION("KelOscSnapshotManager", 262), true, false);
    if (snapshots.Size() < count)
    {
        // The smallest free indices, in the order repeated AddNewSnapshot(false) takes them: with
        // fewer than count snapshots, at least as many indices from 1 to count are free as needed.
        std::vector<bool> taken(static_cast<size_t>(count) + 1, false);
        for (const unsigned int index : indices)
            if (index <= count)
                taken[index] = true;
        unsigned int index = 1;
        while (snapshots.Size() < count)
        {
            while (taken[index])
                ++index;
            taken[index] = true;
            snapshots.PushBack(new OneSnapshot(*this, untitledName(index), index));
            indices.PushBack(index);
            notify();
        }
    }
    else if (snapshots.Size() > count)
    {
        while (snapshots.Size() > count)
            snapshots.DeleteAndRemove(snapshots.Size() - 1);
        rebuildIndices();
        notify();
    }
}

void OscSnapshotManager::StoreSnaphot(unsigned long position)
{
    snapshots[position]->content = owner->GetStateAsOscBundle();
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
        setNumSnapshots(message.GetArgument(0).GetUnsignedIntValue());
        handled = true;
    }
    if (message.PatternMatches(addresses.indices))
    {
        // Only the positions that have a value change; the export writes one per snapshot.
        const Vector<int> values = message.GetArgumentsAsIntArray();
        for (unsigned long k = 0; k < values.Size() && k < snapshots.Size(); ++k)
            snapshots[k]->index = static_cast<unsigned int>(values[k]);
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
        replay(OscBundle::CreateFrom(file));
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

    bool snapshotHandled = false;
    for (unsigned long position = 0; position < snapshots.Size(); ++position)
        if (snapshots[position]->ProcessMessage(message, MessageFlag(0)))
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
