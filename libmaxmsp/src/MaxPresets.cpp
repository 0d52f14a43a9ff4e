#include "MaxPresets.h"

#include "MaxConsole.h"
#include "MaxFiles.h"
#include "files/KelFile.h"
#include "osc/KelMessageFlag.h"
#include "text/KelErrorText.h"
#include "osc/KelOscPresetManager.h"
#include "utils/KelScopedLock.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace maxmsp
{
namespace
{
/** The one file type of the preset dialogs. */
constexpr t_fourcc textFileType = (static_cast<t_fourcc>('T') << 24) | (static_cast<t_fourcc>('E') << 16)
                                  | (static_cast<t_fourcc>('X') << 8) | static_cast<t_fourcc>('T');

bool isSymbol(const t_atom& atom)
{
    return atom.a_type == A_SYM && atom.a_w.w_sym != nullptr;
}
} // namespace

short DeferredAtomCount(long argc) noexcept
{
    return static_cast<short>(std::max(0L, std::min(argc, static_cast<long>(SHRT_MAX))));
}

kel::String PrependPathIfNeeded(const kel::String& name)
{
    if (name.IsNotEmpty() && name[0] == '/')
        return name;
    if (name.IsNotEmpty() && name[0] == '~')
        return kel::File::CleanMaxMspFilename(name).GetFullPathName();
    return kel::File::Combine(kel::File::GetUserHomeDirectoryAsString(), name);
}

namespace
{
using Place = kel::FileLookup::Place;

/** The typed load's places for a relative name: FindFile's (the search path, the home folder),
    then the files a save of that name writes: the home folder's with ".txt" (the typed export),
    the presets folder's as given and with ".txt" (the interface's saves). FindFile's places
    come first, so that what they find stays found: with both "~/bare.txt" and the presets
    folder's "bare.txt", "~/bare.txt" is loaded. */
constexpr kel::FileLookup::Step presetLoadSteps[] = {{Place::searchPath, false},    {Place::homeFolder, false},
                                                     {Place::homeFolder, true},     {Place::presetsFolder, false},
                                                     {Place::presetsFolder, true}};
constexpr kel::FileLookup::Order presetLoad{presetLoadSteps, sizeof(presetLoadSteps) / sizeof(presetLoadSteps[0])};

/** The file the typed export writes for a name: PrependPathIfNeeded; raises for a name that
    gives no file (kel::File::CheckHasFileName). */
kel::String savedName(const kel::String& name)
{
    kel::File::CheckHasFileName(name);
    return PrependPathIfNeeded(name);
}

/** A saved name loads back: the symbol "none" is a name here as any other. */
kel::String findPresetFile(const t_symbol* symbol)
{
    return symbol != nullptr ? FindFile(kel::String(symbol->s_name), presetLoad) : kel::String();
}
} // namespace

kel::String openSaveAsDialogForTEXTFile(const kel::String& defaultName)
{
    char name[MAX_FILENAME_CHARS];
    strncpy_zero(name, defaultName.GetChars(), MAX_FILENAME_CHARS);
    short pathId = 0;
    t_fourcc type = 0;
    t_fourcc types[1] = {textFileType};
    if (saveasdialog_extended(name, &pathId, &type, types, 1) != 0)
        return kel::String();
    char fullPath[MAX_PATH_CHARS];
    if (path_topotentialname(pathId, name, fullPath, 0) != 0)
        return kel::String();
    fullPath[MAX_PATH_CHARS - 1] = '\0';
    return kel::File::TranslateAbsolutePathFromMaxMSP(kel::String(fullPath));
}

kel::String OpenSaveAsDialogForTxtFile()
{
    return openSaveAsDialogForTEXTFile("file.txt");
}

kel::String OpenDialogForTxtFile()
{
    char name[MAX_FILENAME_CHARS] = {0};
    short pathId = 0;
    t_fourcc type = 0;
    t_fourcc types[1] = {textFileType};
    if (open_dialog(name, &pathId, &type, types, 1) != 0)
        return kel::String();
    return GetFullPathName(pathId, name);
}

bool SavePreset(t_object* object, const kel::OscInterface* interface, const kel::String& fileName,
                const kel::String& endOfLine)
{
    (void)object;
    if (interface == nullptr)
        return false;
    // The audio thread may apply queued messages meanwhile: the state is read under its lock.
    const kel::ScopedLock state(interface->GetStateLock());
    return interface->SavePreset(kel::File(fileName), endOfLine, false);
}

bool LoadPreset(t_object* object, kel::AudioProcessorWithOscInAudioInterrupt* processor, const kel::String& fileName,
                bool queue)
{
    (void)object;
    if (processor == nullptr)
        return false;
    const auto start = std::chrono::steady_clock::now();
    const kel::File file(fileName);
    const kel::OscBundle bundle = kel::OscPresetManager::ReadPresetFile(file);
    // Announced once its messages have run, at once or at the start of an audio block, as the
    // interface's own loads are.
    kel::OscMessage load{kel::OscAddressPattern("/preset/load")};
    load.Add(fileName);
    processor->ProcessOsc(bundle, kel::OscInterface::PresetLoad{load, file, start, file.GetSize()}, queue);
    return true;
}

void ExportPreset(t_object* object, const kel::OscInterface* interface, long argc, const t_atom* argv)
{
    kel::String endOfLine = kel::String::NewLine();
    kel::String fileName;
    if (argc <= 0)
        fileName = OpenSaveAsDialogForTxtFile();
    else if (argc == 1 && isSymbol(argv[0]))
        fileName = savedName(kel::String(argv[0].a_w.w_sym->s_name));
    else if (argc == 2 && isSymbol(argv[0]) && isSymbol(argv[1]))
    {
        fileName = savedName(kel::String(argv[0].a_w.w_sym->s_name));
        endOfLine = kel::String(argv[1].a_w.w_sym->s_name);
    }
    else
    {
        post_error_message(object, argc, argv, "invalid message: /preset/export");
        return;
    }
    if (fileName.IsNotEmpty())
        SavePreset(object, interface, fileName, endOfLine);
}

void ImportPreset(t_object* object, kel::AudioProcessorWithOscInAudioInterrupt* processor, long argc,
                  const t_atom* argv, bool queue)
{
    if (argc <= 0)
    {
        const kel::String fileName = OpenDialogForTxtFile();
        if (fileName.IsNotEmpty())
            LoadPreset(object, processor, fileName, queue);
        return;
    }
    if (argc == 1 && isSymbol(argv[0]))
    {
        const kel::String fileName = findPresetFile(argv[0].a_w.w_sym);
        if (fileName.IsEmpty())
            Console::postError(object, kel::String("Couldn't locate file: ")
                                           << kel::ErrorText::Quoted(kel::String(argv[0].a_w.w_sym->s_name)));
        else
            LoadPreset(object, processor, fileName, queue);
        return;
    }
    post_error_message(object, argc, argv, "invalid message: /preset/load");
}
} // namespace maxmsp
