// The search path, path ids, file dialogs. Full paths are POSIX paths.

#include "MaxSimState.h"

#include <cstring>
#include <sys/stat.h>

namespace maxsim
{
namespace
{
// Gives folders small numeric ids and resolves file names against them, the search path and
// scripted dialog answers. A full path is split into folder and name; the folder becomes an id for
// the caller, and the id is turned back into a folder when a path is built later. An id is the
// folder's position in the state's list plus one, so entries must not be removed or reordered, and
// 0 or less means no folder. Names are written to caller buffers, which must hold
// MAX_FILENAME_CHARS or MAX_PATH_CHARS.
bool isFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

t_fourcc fourcc(const char* code)
{
    // Going through unsigned char keeps a byte above 0x7F from spreading its sign into the higher
    // bytes. "TEXT" becomes 0x54455854.
    return (static_cast<t_fourcc>(static_cast<unsigned char>(code[0])) << 24)
           | (static_cast<t_fourcc>(static_cast<unsigned char>(code[1])) << 16)
           | (static_cast<t_fourcc>(static_cast<unsigned char>(code[2])) << 8)
           | static_cast<t_fourcc>(static_cast<unsigned char>(code[3]));
}

/** The file type Max gives a file by its extension (0 when it has none it knows). */
t_fourcc typeOf(const std::string& name)
{
    // The last dot counts, so "a.b.WAV" is a wav file. In "/a.b/c" the text after it is "b/c",
    // which matches nothing and gives 0.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return 0;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == "txt")
        return fourcc("TEXT");
    if (extension == "json")
        return fourcc("JSON");
    if (extension == "wav")
        return fourcc("WAVE");
    if (extension == "aif" || extension == "aiff")
        return fourcc("AIFF");
    if (extension == "xml")
        return fourcc("TEXT");
    return 0;
}

bool typeAccepted(t_fourcc type, const t_fourcc* types, short numtypes)
{
    // Without a list any type passes, even 0; with one, a file of unknown extension passes only if
    // the list contains 0.
    if (types == nullptr || numtypes <= 0)
        return true;
    for (short i = 0; i < numtypes; ++i)
        if (types[i] == type)
            return true;
    return false;
}

std::string join(const std::string& folder, const std::string& file)
{
    if (file.empty())
        return folder;
    // Checking for the slash makes "/" and "a" into "/a" rather than "//a".
    if (!folder.empty() && folder.back() == '/')
        return folder + file;
    return folder + "/" + file;
}

void splitPath(const std::string& path, std::string& folder, std::string& file)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        folder = ".";
        file = path;
    }
    else
    {
        // The root keeps its slash: "/a.txt" splits into "/" and "a.txt", while "/x/y/" gives
        // "/x/y" and an empty name.
        folder = slash == 0 ? "/" : path.substr(0, slash);
        file = path.substr(slash + 1);
    }
}

/** The file in the folder with this path id; empty when there is no such folder. */
std::string fullPath(short path, const char* file)
{
    const HostState* state = CurrentState();
    // An unknown id and a missing state both give an empty string, which the path functions report
    // as -1.
    const std::string folder = state != nullptr ? state->FolderOf(path) : std::string();
    return folder.empty() ? folder : join(folder, file != nullptr ? file : "");
}

/** A scripted dialog answer: 0 and the chosen folder id and name, or 1 when cancelled. */
short answerDialog(bool save, char* name, short* path, t_fourcc* type, const t_fourcc* types, short numtypes)
{
    HostState* state = CurrentState();
    if (state == nullptr || name == nullptr)
        return 1;
    std::string answer;
    {
        // One lock covers recording the request and taking its answer, so requests and answers
        // pair up in order.
        std::lock_guard<std::mutex> lock(state->recordMutex);
        DialogRequest request;
        request.save = save;
        request.defaultName = save ? name : "";
        for (short i = 0; i < numtypes && types != nullptr; ++i)
            request.types.push_back(types[i]);
        state->dialogRequests.push_back(request);
        // The request stays on record even when the dialog ends as cancelled; an empty queue and
        // an empty answer both mean that.
        if (state->dialogAnswers.empty())
            return 1;
        answer = state->dialogAnswers.front();
        state->dialogAnswers.pop_front();
    }
    if (answer.empty())
        return 1;
    std::string folder;
    std::string file;
    splitPath(answer, folder, file);
    // With the answer "/tmp/" and the name "take.wav", the folder is "/tmp" and the file remains
    // "take.wav".
    if (file.empty())
        file = name; // a folder answer keeps the default name
    if (file.empty())
        return 1;
    const short id = state->FolderId(folder);
    strncpy_zero(name, file.c_str(), MAX_FILENAME_CHARS);
    if (path != nullptr)
        *path = id;
    if (type != nullptr)
        *type = typeOf(file);
    return 0;
}
} // namespace

short HostState::FolderId(const std::string& folder)
{
    // Folders are compared as exact text, so "/a" and "/a/" would get two ids. The first folder
    // added gets id 1.
    for (size_t i = 0; i < folders.size(); ++i)
        if (folders[i] == folder)
            return static_cast<short>(i + 1);
    folders.push_back(folder);
    return static_cast<short>(folders.size());
}

std::string HostState::FolderOf(short id) const
{
    if (id <= 0 || static_cast<size_t>(id) > folders.size())
        return {};
    return folders[static_cast<size_t>(id) - 1];
}
} // namespace maxsim

using namespace maxsim;

extern "C" {

short locatefile_extended(char* name, short* path, t_fourcc* type, const t_fourcc* types, short numtypes)
{
    HostState* state = CurrentState();
    if (state == nullptr || name == nullptr || name[0] == '\0' || state->faults.locateFileFails)
        return 1;
    // The name is copied first because the same buffer is overwritten with the result further
    // down.
    const std::string wanted = name;
    if (wanted[0] == '/')
    {
        // An absolute path is checked where it stands, without the search path, and the caller
        // gets it back as folder id and bare name.
        if (!isFile(wanted) || !typeAccepted(typeOf(wanted), types, numtypes))
            return 1;
        std::string folder;
        std::string file;
        splitPath(wanted, folder, file);
        if (path != nullptr)
            *path = state->FolderId(folder);
        if (type != nullptr)
            *type = typeOf(file);
        strncpy_zero(name, file.c_str(), MAX_FILENAME_CHARS);
        return 0;
    }
    // The first folder in search order with a fitting file wins. The name is left as given, so a
    // relative part such as "sub/a.txt" is still there to be joined to the id.
    for (short id : state->searchPath)
    {
        const std::string candidate = join(state->FolderOf(id), wanted);
        if (isFile(candidate) && typeAccepted(typeOf(wanted), types, numtypes))
        {
            if (path != nullptr)
                *path = id;
            if (type != nullptr)
                *type = typeOf(wanted);
            return 0;
        }
    }
    return 1;
}

short path_topathname(short path, const char* file, char* name)
{
    const std::string full = fullPath(path, file);
    // Folders pass this test too, so a null or empty file name yields the path of the folder
    // itself.
    if (name == nullptr || full.empty() || !exists(full))
        return -1;
    strncpy_zero(name, full.c_str(), MAX_PATH_CHARS);
    return 0;
}

short path_topotentialname(short path, const char* file, char* name, short check)
{
    (void)check;
    const std::string full = fullPath(path, file);
    // The file need not exist, which is what a caller about to create it needs.
    if (name == nullptr || full.empty())
        return -1;
    strncpy_zero(name, full.c_str(), MAX_PATH_CHARS);
    return 0;
}

short open_dialog(char* name, short* path, t_fourcc* type, t_fourcc* types, short numtypes)
{
    return answerDialog(false, name, path, type, types, numtypes);
}

short saveasdialog_extended(char* name, short* path, t_fourcc* type, t_fourcc* types, short numtypes)
{
    return answerDialog(true, name, path, type, types, numtypes);
}

char* strncpy_zero(char* dst, const char* src, long size)
{
    if (dst == nullptr || size <= 0)
        return dst;
    if (src == nullptr)
        src = "";
    // One byte is kept for the terminator: size 5 and "abcdef" give "abcd". The source is not read
    // beyond that room.
    const size_t room = static_cast<size_t>(size) - 1;
    const size_t length = strnlen(src, room);
    // Source and destination may overlap, which memmove allows and memcpy does not.
    std::memmove(dst, src, length);
    dst[length] = '\0';
    return dst;
}
}
