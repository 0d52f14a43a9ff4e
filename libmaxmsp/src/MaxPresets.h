#pragma once

#include "MaxClassSetup.h"
#include "MaxExceptions.h"
#include "MaxSdk.h"
#include "MspObject.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "osc/KelOscInterface.h"
#include "text/KelString.h"

// "/preset/export" and "/preset/load" with Max's file dialogs and search path. Both run
// deferred on Max's main thread.

namespace maxmsp
{
/** A name beginning with '/' as it is; one beginning with '~' as its path; any other inside the
    user's home folder. */
kel::String PrependPathIfNeeded(const kel::String& name);

/** Max's save dialog for a 'TEXT' file proposing the name (at most 511 bytes); the chosen full
    path, or the empty text when cancelled or failed. */
kel::String openSaveAsDialogForTEXTFile(const kel::String& defaultName);
/** The save dialog proposing "file.txt". */
kel::String OpenSaveAsDialogForTxtFile();
/** Max's open dialog for a 'TEXT' file; the chosen full path, or the empty text. */
kel::String OpenDialogForTxtFile();

/** The interface's state into the file, without snapshots (posts "file saved: " on success). */
bool SavePreset(t_object* object, const kel::OscInterface* interface, const kel::String& fileName,
                const kel::String& endOfLine);

/**
    Reads and parses the preset file here, then hands its messages to the processor under the
    rule of incoming messages (queue: for the audio thread), which announces the load once they
    have run: "file loaded: " with the path and the time from the start of the reading to the
    end of the replay (the wait for the audio block included), or the error naming the file when
    not every message was handled. True when the file was read and parsed; reading errors raise.
*/
bool LoadPreset(t_object* object, kel::AudioProcessorWithOscInAudioInterrupt* processor, const kel::String& fileName,
                bool queue);

/** "/preset/export" on the main thread: no atom asks with the save dialog; one symbol names the
    file (PrependPathIfNeeded), a second symbol the end-of-line text; anything else posts
    "invalid message: /preset/export" with the atoms. A name that gives no file raises
    (kel::File::CheckHasFileName) and nothing is written. */
void ExportPreset(t_object* object, const kel::OscInterface* interface, long argc, const t_atom* argv);

/** "/preset/load" on the main thread: no atom asks with the open dialog; one symbol is looked
    up with FindFile, a relative name on the search path, in the home folder, as the typed export
    wrote it there (".txt" added), in the presets folder, and as the interface's saves wrote it
    there ("Couldn't locate file: " and the quoted name when nothing is found); anything else
    posts "invalid message: /preset/load" with the atoms. */
void ImportPreset(t_object* object, kel::AudioProcessorWithOscInAudioInterrupt* processor, long argc,
                  const t_atom* argv, bool queue);

/** The atom count defer_low takes (it counts in a short). */
short DeferredAtomCount(long argc) noexcept;

//==============================================================================
template <typename T>
void generic_presetexport_handler_deferred(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    (void)selector;
    try
    {
        ExportPreset(object, AsMspObject<T>(object)->processor, argc, argv);
    }
    catch (...)
    {
        PostThrownException(object);
    }
}

template <typename T>
void generic_presetload_handler_deferred(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    (void)selector;
    try
    {
        ImportPreset(object, AsMspObject<T>(object)->processor, argc, argv, MspObject<T>::ShouldQueue());
    }
    catch (...)
    {
        PostThrownException(object);
    }
}

/** "/preset/export": deferred to the main thread with a copy of the atoms. */
template <typename T>
void generic_presetexport_handler(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    defer_low(object, AsMethod(&generic_presetexport_handler_deferred<T>), selector, DeferredAtomCount(argc), argv);
}

/** "/preset/load": deferred to the main thread with a copy of the atoms. */
template <typename T>
void generic_presetload_handler(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    defer_low(object, AsMethod(&generic_presetload_handler_deferred<T>), selector, DeferredAtomCount(argc), argv);
}
} // namespace maxmsp
