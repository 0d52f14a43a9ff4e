/*
 * Writes the interface's state to preset files and replays presets into it, with the file
 * extension choosing text, binary or coll form. Loads from a file and from a bundle both run
 * through load, which tells the listeners, sets isLoading, times the work and records the paths,
 * while the replay passed to it checks the bundle and hands it to the owner. ReadPresetFile shares
 * the reading but touches none of that state.
 */
#include "osc/KelOscPresetManager.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFileLookup.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscSnapshotManager.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelErrorText.h"

#include <cmath>

namespace kel
{
void OscPresetManager::Listener::AboutToLoadPreset(OscInterface&) {}

void OscPresetManager::Listener::PresetLoaded(OscInterface&, const File&, const std::chrono::duration<double, std::milli>&)
{
}

void OscPresetManager::Listener::PresetSaved(OscInterface&, const File&) {}

//==============================================================================
OscPresetManager::OscPresetManager(OscInterface& presetOwner)
    : owner(presetOwner), lastLoadedFile(File::NonExistent()), lastSavedFile(File::NonExistent()),
      lastPresetFile(File::NonExistent())
{
}

OscPresetManager::Format OscPresetManager::formatFromExtension(const File& file)
{
    // No extension counts as text, while an unknown one raises instead of falling back. Saving and
    // loading both ask here, so a saved preset is read back in the form it was written in.
    if (!file.HasAnExtension() || file.HasFileExtension(String("txt")))
        return OscHumanReadable;
    if (file.HasFileExtension(String("osc")))
        return OscBinary;
    if (file.HasFileExtension(String("coll")))
        return OscCollFile;
    KEL_THROW(String("unexpected file extension for file ") << ErrorText::Quoted(file.GetFullPathName()),
              "KelOscPresetManager", 122);
}

//==============================================================================
OscBundle OscPresetManager::presetBundle(bool withSnapshots) const
{
    OscBundle bundle = owner.GetStateAsOscBundle();
    if (withSnapshots)
        bundle.AddFlattening(owner.GetSnapshotManager().GetAsOscBundle());
    return bundle;
}

bool OscPresetManager::SavePreset(const File& file, const String& endOfLine, bool withSnapshots) const
{
    // A copy, as the name may gain an extension: "mix" is saved as "mix.txt", and that name is
    // recorded and sent to the listeners.
    File target(file);
    if (!target.HasAnExtension())
        target.AppendExtension(String(".txt"));
    const Format format = formatFromExtension(target);
    const Overwrite policy = Overwrite::Yes;

    bool saved = false;
    // The line ending goes to the text form alone.
    switch (format)
    {
    case OscHumanReadable: saved = savePresetAsOscHumanReadable(target, policy, endOfLine, withSnapshots); break;
    case OscBinary: saved = savePresetAsOscBinary(target, policy, withSnapshots); break;
    case OscCollFile: saved = savePresetAsOscCollFile(target, policy, withSnapshots); break;
    default: break;
    }
    // A failed save leaves the recorded paths alone and tells no listener.
    if (!saved)
        return false;

    lastSavedFile = target;
    lastPresetFile = target;
    for (Listener* listener : listeners)
        listener->PresetSaved(owner, lastSavedFile);
    return true;
}

bool OscPresetManager::savePresetAsOscHumanReadable(const File& file, const Overwrite& overwrite,
                                                    const String& endOfLine, bool withSnapshots) const
{
    return presetBundle(withSnapshots).SaveAsTextFile(file, overwrite, endOfLine);
}

bool OscPresetManager::savePresetAsOscBinary(const File& file, const Overwrite& overwrite, bool withSnapshots) const
{
    return presetBundle(withSnapshots).SaveAsBinaryFile(file, overwrite);
}

bool OscPresetManager::savePresetAsOscCollFile(const File& file, const Overwrite& overwrite, bool withSnapshots) const
{
    return presetBundle(withSnapshots).SaveAsCollFile(file, overwrite);
}

//==============================================================================
template <typename Replay>
bool OscPresetManager::load(const File& file, Replay&& replay)
{
    // Taken before the listeners are told, so their time counts towards the duration.
    loadStart = std::chrono::steady_clock::now();
    for (Listener* listener : listeners)
        listener->AboutToLoadPreset(owner);
    // Covers the replay but not the listener calls before and after it.
    isLoading = true;

    bool result = false;
    try
    {
        result = replay();
    }
    catch (const Exception& e)
    {
        // A subclass leaves here as Exception itself, so an outer handler for the subclass does
        // not see it.
        isLoading = false;
        // A plain copy: the same text and location, not logged a second time.
        throw Exception(e);
    }
    catch (...)
    {
        isLoading = false;
        throw;
    }

    // Reached whenever the replay does not throw: a false result still updates the paths and tells
    // the listeners, and shows in the return value.
    lastLoadedFile = file;
    lastPresetFile = file;
    isLoading = false;

    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - loadStart;
    // Rounded down to whole milliseconds: 12.7 is reported as 12.
    const std::chrono::duration<double, std::milli> duration(std::floor(elapsed.count()));
    for (Listener* listener : listeners)
        listener->PresetLoaded(owner, lastLoadedFile, duration);
    return result;
}

bool OscPresetManager::LoadPreset(const File& file, const MessageFlag& flag)
{
    // Tested outside load, so a missing file notifies no listener and keeps its own exception
    // type.
    if (!file.ExistsAsFile())
        throw exceptions::NoSuchFile(file, KEL_LOCATION("KelOscPresetManager", 212));
    // The format is worked out inside the replay, so an unknown extension raises after
    // AboutToLoadPreset has been sent.
    return load(file, [&] { return loadPreset(file, formatFromExtension(file), flag); });
}

bool OscPresetManager::LoadPresetFrom(const OscBundle& bundle, const MessageFlag& flag)
{
    // No file stands behind the bundle, so the recorded paths become File::NonExistent().
    return load(File::NonExistent(), [&] {
        owner.GetSnapshotManager().CheckImport(bundle);
        // Needs a name: a temporary would be gone before processBundle runs.
        const OscReplayGuard guard;
        return owner.processBundle(bundle, flag);
    });
}

bool OscPresetManager::loadPreset(const File& file, const Format& format, const MessageFlag& flag)
{
    // Comes before the read, so if this call raises, nothing has been parsed yet.
    OscWorkBudget::AddLoadedFile(file.GetSize(), file.GetFullPathName());
    OscBundle bundle;
    if (!readPreset(file, format, bundle))
        return false;
    // Snapshots that could not all be held refuse the file before any of it is replayed.
    owner.GetSnapshotManager().CheckImport(bundle);
    const OscReplayGuard guard;
    return owner.processBundle(bundle, flag);
}

OscBundle OscPresetManager::ReadPresetFile(const File& file)
{
    if (!file.ExistsAsFile())
        throw exceptions::NoSuchFile(file, KEL_LOCATION("KelOscPresetManager", 212));
    OscBundle bundle;
    // The result can be ignored: formatFromExtension either raises or returns one of the three
    // forms that readPreset handles.
    readPreset(file, formatFromExtension(file), bundle);
    return bundle;
}

bool OscPresetManager::readPreset(const File& file, const Format& format, OscBundle& bundle)
{
    switch (format)
    {
    case OscHumanReadable: bundle = OscBundle::CreateFromTextFile(file); break;
    case OscBinary: bundle = OscBundle::CreateFromBinaryFile(file); break;
    case OscCollFile: bundle = OscBundle::CreateFromCollFile(file); break;
    default: return false;
    }
    return true;
}

//==============================================================================
File OscPresetManager::FindFileToLoad(const String& name)
{
    const File found = FileLookup::Find(name, FileLookup::InterfaceLoads());
    // An empty path is taken as not found; the exception carries the name as asked for.
    if (found.GetFullPathName().IsEmpty())
        throw exceptions::NoSuchFile(name, KEL_LOCATION("KelOscPresetManager", 212));
    return found;
}

//==============================================================================
void OscPresetManager::AddListener(Listener* listener)
{
    // A null or repeated listener is ignored, so a listener added twice is still told once per
    // event.
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void OscPresetManager::RemoveListener(Listener* listener)
{
    listeners.RemoveAt(listeners.IndexOf(listener));
}
} // namespace kel
