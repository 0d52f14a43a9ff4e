// The common "/post" and "/preset" messages of kel::OscInterface and its preset wrappers.

#include "osc/KelOscInterface.h"

#include "common/KelLocation.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelErrorText.h"
#include "text/KelStringFormatting.h"

#include <chrono>
#include <cmath>

namespace kel
{
namespace
{
/** The addresses of the common messages, made once. */
struct CommonMessageAddresses
{
    // State and documentation each have two spellings, which handlePostMessage tests together; a
    // further alias needs both a field here and a test there.
    OscAddress postState{"/post/state"};
    OscAddress postStatus{"/post/status"};
    OscAddress postStateWithSnapshots{"/post/state/withsnapshots"};
    OscAddress postStatusWithSnapshots{"/post/status/withsnapshots"};
    OscAddress postSnapshots{"/post/snapshots"};
    OscAddress postDoc{"/post/doc"};
    OscAddress postDocumentation{"/post/documentation"};
    OscAddress postVersion{"/post/version"};
    OscAddress postSymbols{"/post/symbols"};

    // The size is part of the type matchesOneOf accepts, so adding an alias to one of these arrays
    // means changing the other arrays or that function as well.
    OscAddress presetSaves[3]{OscAddress("/preset/export"), OscAddress("/preset/save"), OscAddress("/preset/store")};
    OscAddress presetSavesWithSnapshots[3]{OscAddress("/preset/export/withsnapshots"),
                                           OscAddress("/preset/save/withsnapshots"),
                                           OscAddress("/preset/store/withsnapshots")};
    OscAddress presetLoads[3]{OscAddress("/preset/load"), OscAddress("/preset/import"), OscAddress("/preset/recall")};

    static const CommonMessageAddresses& Get()
    {
        // Built at the first call; C++ guarantees that threads arriving together wait for one
        // initialisation.
        static const CommonMessageAddresses addresses;
        return addresses;
    }
};

bool matchesOneOf(const OscMessage& message, const OscAddress (&addresses)[3])
{
    for (const OscAddress& address : addresses)
        if (message.PatternMatches(address))
            return true;
    return false;
}
} // namespace

bool OscInterface::handlePostMessage(const OscMessage& message)
{
    if (message.GetNumArguments() != 0)
        return false;

    const CommonMessageAddresses& addresses = CommonMessageAddresses::Get();
    // The snapshots' export form made and written out as lines.
    const auto drawSnapshots = [&] {
        OscWorkBudget::Draw(snapshotManager.ExportUnits(), [&] {
            return String("posting ") << String(snapshotManager.GetNumSnapshots()) << " snapshots";
        });
    };
    StringArray lines;
    if (message.PatternMatches(addresses.postState) || message.PatternMatches(addresses.postStatus))
    {
        lines = GetStateAsOscBundle().Flattened().ToStringArray();
    }
    else if (message.PatternMatches(addresses.postStateWithSnapshots)
             || message.PatternMatches(addresses.postStatusWithSnapshots))
    {
        // Drawn before the export is made, so that an exception from the draw comes before the
        // costly work.
        drawSnapshots();
        OscBundle state = GetStateAsOscBundle();
        // The snapshots follow the state's own messages, so the state is read first in the
        // console.
        state.AddFlattening(snapshotManager.GetAsOscBundle());
        lines = state.Flattened().ToStringArray();
    }
    else if (message.PatternMatches(addresses.postSnapshots))
    {
        drawSnapshots();
        lines = snapshotManager.GetAsOscBundle().ToStringArray();
    }
    else if (message.PatternMatches(addresses.postDoc) || message.PatternMatches(addresses.postDocumentation))
    {
        lines = GetOscDocumentation(true).ToStringArray(false);
    }
    else if (message.PatternMatches(addresses.postVersion))
    {
        return true;
    }
    else if (message.PatternMatches(addresses.postSymbols))
    {
        lines = OscAddressMap::GetGlobalSymbols().GetKeys();
        // Sorted for reading, without regard to case, instead of in the order the map gives its
        // keys.
        lines.SortAlphabetically(Case::Insensitive);
    }
    else
    {
        return false;
    }
    // An empty list still counts as handled: the address was understood even if there was nothing
    // to show.
    SendMessage(lines);
    return true;
}

// Repeats the conditions under which handlePresetMessage saves: one or two strings and a save
// address. The two must change together, or the files counted in advance would differ from those
// written.
bool OscInterface::IsPresetSave(const OscMessage& message)
{
    const CommonMessageAddresses& addresses = CommonMessageAddresses::Get();
    return (message.CheckArgumentsFormat("s", true) || message.CheckArgumentsFormat("ss", true))
           && (matchesOneOf(message, addresses.presetSaves) || matchesOneOf(message, addresses.presetSavesWithSnapshots));
}

// Answers false only when the address or the arguments do not fit. A load that fails in part
// raises an exception instead, so that the message is not reported as unsupported.
bool OscInterface::handlePresetMessage(const OscMessage& message, const MessageFlag& flag)
{
    const CommonMessageAddresses& addresses = CommonMessageAddresses::Get();
    const bool oneString = message.CheckArgumentsFormat("s", true);
    const bool twoStrings = message.CheckArgumentsFormat("ss", true);

    const auto save = [&](bool withSnapshots) {
        // The name is checked as it was received, before cleaning and the added extension could
        // make an empty one look usable.
        File::CheckHasFileName(message.GetArgument(0).GetStringValue());
        File file = File::CleanPresetFilenameFromMaxMSP(message.GetArgument(0).GetStringValue());
        // A cleaned name "take1" becomes "take1.txt", while "take1.xml" keeps its own extension.
        if (!file.HasAnExtension())
            file.AppendExtension(String(".txt"));
        const String& endOfLine = twoStrings ? message.GetArgument(1).GetStringValue() : String::NewLine();
        // One of the files the message writes; the state's lines draw no units of their own.
        OscWorkBudget::CheckFiles(1);
        // Counted before writing, so a save that fails afterwards still uses up one of the
        // message's files.
        OscWorkBudget::CountFiles(1);
        return SavePreset(file, endOfLine, withSnapshots);
    };

    if ((oneString || twoStrings) && matchesOneOf(message, addresses.presetSaves))
        return save(false);
    if ((oneString || twoStrings) && matchesOneOf(message, addresses.presetSavesWithSnapshots))
    {
        // Checked here as well as in save, so that a file over the limit is refused before units
        // are drawn for the snapshots. Only save counts the file, so it is not counted twice.
        OscWorkBudget::CheckFiles(1);
        OscWorkBudget::Draw(snapshotManager.ExportUnits(), [&] {
            return String("saving ") << String(snapshotManager.GetNumSnapshots()) << " snapshots";
        });
        return save(true);
    }
    // Loads take one string only; a second one makes the message fall through to false.
    if (oneString && matchesOneOf(message, addresses.presetLoads))
    {
        const File file = OscPresetManager::FindFileToLoad(message.GetArgument(0).GetStringValue());
        // Handled, also when it failed: a load stopped by a replay bound was reported where it
        // stopped; one of whose messages failed is reported here, naming the file.
        if (!LoadPreset(file, flag) && !OscReplayGuard::WasStopped())
            KEL_THROW(NotWholeLoadMessage(file), "KelOscInterfaceCommon", 120);
        return true;
    }
    return false;
}

//==============================================================================
bool OscInterface::SavePreset(const File& file, const String& endOfLine, bool withSnapshots) const
{
    const bool saved = presetManager.SavePreset(file, endOfLine, withSnapshots);
    // The name written, with the extension the save may have added.
    if (saved)
        SendMessage(String("file saved: ") << presetManager.GetLastSavedFile().GetFullPathName().Quoted('"'));
    return saved;
}

bool OscInterface::LoadPreset(const File& file, const MessageFlag& flag)
{
    // Taken before the manager reads the file, so the posted duration covers reading and replay.
    // The steady clock is not affected by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = presetManager.LoadPreset(file, flag);
    if (loaded)
        PostFileLoaded(file, start);
    return loaded;
}

String OscInterface::NotWholeLoadMessage(const File& file)
{
    return String("not every message of ") << ErrorText::Quoted(file.GetFullPathName()) << " was handled";
}

void OscInterface::PostFileLoaded(const File& file, const std::chrono::steady_clock::time_point& start) const
{
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    // Whole milliseconds, rounded down: 12.9 ms is posted as 12.
    const StringFormatting::Milliseconds duration(std::floor(elapsed.count()));
    SendMessage(String("file loaded: ") << file.GetFullPathName().Quoted('"') << " (in "
                                        << StringFormatting::MakeHumanReadableDuration(duration) << ")");
}

// Runs in three steps: count the file and check its snapshots, replay under a guard, then announce
// the outcome. processTaken calls it for presets queued with their load record.
bool OscInterface::ReplayPreset(const OscBundle& bundle, const PresetLoad& load, const MessageFlag& flag)
{
    // The file read counts for the load's message; snapshots that could not all be held refuse
    // it before any of it is replayed.
    try
    {
        OscWorkBudget::AddLoadedFile(load.bytes, load.file.GetFullPathName());
        snapshotManager.CheckImport(bundle);
    }
    catch (std::exception& e)
    {
        // Reported here rather than thrown, because processTaken has no catch around this call: an
        // exception would leave the drain and lose the rest of the batch.
        handleException(e, load.message, Notification::error);
        return false;
    }
    bool whole = false;
    {
        // The inner block ends the guard before the outcome is announced, so the lines below are
        // sent outside the replay.
        const OscReplayGuard replay;
        whole = processBundle(bundle, flag);
    }
    // As a load of the interface's own says it: its lines come after the replay's.
    if (whole)
        PostFileLoaded(load.file, load.start);
    else if (!OscReplayGuard::WasStopped())
        SendError(String("when processing ") << load.message.QuotedForErrors() << ". Reason: "
                                             << NotWholeLoadMessage(load.file));
    // The outcome has been announced by now; processTaken only folds this value into the result of
    // the batch.
    return whole;
}

bool OscInterface::LoadPresetFrom(const OscBundle& bundle, const MessageFlag& flag)
{
    return presetManager.LoadPresetFrom(bundle, flag);
}
} // namespace kel
