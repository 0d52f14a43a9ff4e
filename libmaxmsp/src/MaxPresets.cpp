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
        return kel::File(name).GetFullPathName();
    return kel::File::Combine(kel::File::GetUserHomeDirectoryAsString(), name);
}

namespace
{
/** FindFile, then for a relative name the files a save of that name writes: the name in the home
    folder with ".txt" (the binding's export), then the name in the presets folder as given and with
    ".txt" (the interface's saves). Today's places come first, so that what they find stays found:
    with both "~/bare.txt" and the presets folder's "bare.txt", "~/bare.txt" is loaded. */
kel::String findPresetFile(const t_symbol* symbol)
{
    const kel::String found = FindFile(symbol);
    if (found.IsNotEmpty() || symbol == nullptr)
        return found;
    const kel::String name(symbol->s_name);
    if (name.IsEmpty() || name[0] == '/' || name[0] == '~')
        return found;
    const bool withoutExtension = !kel::File(name).HasAnExtension();
    if (withoutExtension)
    {
        kel::String exported = PrependPathIfNeeded(name);
        exported << ".txt";
        if (kel::File(exported).ExistsAsFile())
            return exported;
    }
    kel::File saved(kel::File::Combine(kel::File::GetSpecialLocation(kel::SpecialLocation::VornPresets), name));
    if (saved.ExistsAsFile())
        return saved.GetFullPathName();
    if (withoutExtension)
    {
        saved.AppendExtension(kel::String(".txt"));
        if (saved.ExistsAsFile())
            return saved.GetFullPathName();
    }
    return found;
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
        fileName = PrependPathIfNeeded(kel::String(argv[0].a_w.w_sym->s_name));
    else if (argc == 2 && isSymbol(argv[0]) && isSymbol(argv[1]))
    {
        fileName = PrependPathIfNeeded(kel::String(argv[0].a_w.w_sym->s_name));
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
