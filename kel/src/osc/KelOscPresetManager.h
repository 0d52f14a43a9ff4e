#pragma once

#include "containers/KelVector.h"
#include "files/KelFile.h"
#include "files/KelOverwrite.h"
#include "osc/KelMessageFlag.h"
#include "text/KelString.h"

#include <chrono>

namespace kel
{
class OscBundle;
class OscInterface;

/**
    Saves the state of its owner (optionally followed by its snapshots) as a preset file, and
    loads a preset by replaying its messages through the owner's processBundle. The form follows
    the extension: OSC text (".txt", the default), binary OSC (".osc") or coll (".coll").
*/
class OscPresetManager
{
public:
    enum Format : int
    {
        OscHumanReadable = 0,
        OscBinary = 1,
        OscCollFile = 2
    };

    /** Told about the manager's loads and saves; every operation does nothing by default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void AboutToLoadPreset(OscInterface& owner);
        /** duration: the load's whole milliseconds. */
        virtual void PresetLoaded(OscInterface& owner, const File& file,
                                  const std::chrono::duration<double, std::milli>& duration);
        virtual void PresetSaved(OscInterface& owner, const File& file);
    };

    explicit OscPresetManager(OscInterface& owner);
    OscPresetManager(const OscPresetManager&) = delete;
    OscPresetManager& operator=(const OscPresetManager&) = delete;

    /**
        Writes the owner's state (with withSnapshots, followed by the snapshots' export messages)
        into the file, ".txt" added to a name without extension, through a temporary file that
        replaces it once written (the earlier file goes to the Trash then). Raises for an
        unexpected extension before writing, and the writer's failures (kel::OscBundle::SaveAs)
        naming the file and the reason; nothing is remembered then.
    */
    bool SavePreset(const File& file, const String& endOfLine, bool withSnapshots) const;

    /**
        Replays the file through the owner's processBundle; true when every message was handled.
        Raises NoSuchFile for a missing file (no listener is told); a read error is raised again
        as a plain kel::Exception with the same text and location.
    */
    bool LoadPreset(const File& file, const MessageFlag& flag);
    /** The same for a bundle in memory; the remembered file becomes File::NonExistent(). */
    bool LoadPresetFrom(const OscBundle& bundle, const MessageFlag& flag);

    /** The preset file read into a bundle in the format its extension names (formatFromExtension);
        raises for a missing file (NoSuchFile), an unexpected extension or a read error. */
    static OscBundle ReadPresetFile(const File& file);

    /** No extension or ".txt": text; ".osc": binary; ".coll": coll; else raises. */
    static Format formatFromExtension(const File& file);

    /**
        The file a load names, FileLookup::Find in the order of the interface's loads: an
        existing file of that exact name first (a path as given; a relative name in the working,
        home and presets folders), then, for a name without extension, the file a save of that
        name writes, ".txt" added (a relative name in the presets, working and home folders).
        Raises NoSuchFile when nothing is found.
    */
    static File FindFileToLoad(const String& name);

    bool loadPreset(const File& file, const Format& format, const MessageFlag& flag);
    bool savePresetAsOscHumanReadable(const File& file, const Overwrite& overwrite, const String& endOfLine,
                                      bool withSnapshots) const;
    bool savePresetAsOscBinary(const File& file, const Overwrite& overwrite, bool withSnapshots) const;
    bool savePresetAsOscCollFile(const File& file, const Overwrite& overwrite, bool withSnapshots) const;

    //==============================================================================
    /** Listeners are not owned; null or present: nothing. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    const File& GetLastLoadedFile() const noexcept { return lastLoadedFile; }
    const File& GetLastSavedFile() const noexcept { return lastSavedFile; }
    const File& GetLastPresetFile() const noexcept { return lastPresetFile; }
    bool IsLoading() const noexcept { return isLoading; }

private:
    /** False for a format that is none of the three. */
    static bool readPreset(const File& file, const Format& format, OscBundle& bundle);
    /** The owner's state, with the snapshots' export form appended flattened when asked. */
    OscBundle presetBundle(bool withSnapshots) const;
    /** The load steps around one replay. */
    template <typename Replay>
    bool load(const File& file, Replay&& replay);

    OscInterface& owner;
    mutable File lastLoadedFile;
    mutable File lastSavedFile;
    mutable File lastPresetFile;
    bool isLoading = false;
    Vector<Listener*> listeners;
    std::chrono::steady_clock::time_point loadStart;
};
} // namespace kel
