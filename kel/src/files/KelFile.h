#pragma once

#include "files/KelOverwrite.h"
#include "files/KelSpecialLocation.h"
#include "text/KelString.h"

namespace kel
{
class StringArray;

/**
    A file or folder named by an absolute, normalised POSIX path (UTF-8 bytes; indices are bytes).

    Normalisation trims the text, turns "\ " into a blank, expands '~' and '~user', resolves a
    relative text against the working folder (consuming only its leading "./" and "../" segments)
    and drops trailing '/'. Nothing else is rewritten: doubled separators and '.' or '..' inside an
    absolute text stay as written, and no link is resolved. The empty path is the file that does
    not exist.
*/
class File
{
public:
    File() = default;
    File(const String& text);
    File(const char* text);

    /** The path text. */
    const String& GetFullPathName() const noexcept { return fullPath; }

    //==============================================================================
    static const String& SeparatorString();
    static const File& NonExistent();
    /** True when the text begins with '~' or '/'. */
    static bool IsAbsolutePath(const String& text);
    /** The text followed by "/" unless it already ends with one ("/" for the empty text). */
    static String AddTrailingSeparator(const String& text);
    /** a, "/" unless a ends with one, then b, normalised. */
    static String Combine(const String& a, const String& b);
    static String Combine(const File& folder, const String& b);

    /** $HOME, else $home, else the working folder; normalised. */
    static File GetUserHomeDirectory();
    static String GetUserHomeDirectoryAsString();

    //==============================================================================
    // Path texts.

    /** The text after the last '/' (the whole path without one). */
    String GetFileName() const;
    /** The name without its last extension; a name whose only '.' is its first byte stays whole. */
    String GetFileNameWithoutExtension() const;
    /** The parent text, "/" and GetFileNameWithoutExtension(). */
    String GetFullpathWithoutExtension() const;
    /** The text before the last '/', "/" for a file in the root; not normalised again. */
    File GetParentDirectory() const;
    /** True when the file name holds a '.' after its first byte. */
    bool HasAnExtension() const;
    /**
        The list holds extensions separated by blanks, each with or without its '.', compared
        ignoring ASCII case. An empty entry (or an empty list) matches a name without extension.
    */
    bool HasFileExtension(const String& extensionList) const;
    bool HasOneOfTheseExtensions(const StringArray& extensions) const;
    /** '/a/take.wav' with "_2" gives '/a/take_2.wav'. */
    File WithSuffixBeforeExtension(const String& suffix) const;
    /** The name's last extension replaced by ext ('.' added when missing); an empty ext removes it. */
    File WithAnotherExtension(const String& ext) const;
    /** Appends ext (with a '.') unless the file already has it; not normalised. */
    void AppendExtension(const String& ext);
    /** A text beginning with '~' or '/' stands alone; otherwise it is joined below this path. */
    File GetChildFile(const String& relativePath) const;

    //==============================================================================
    // Queries.

    /** True when the path exists and is not a folder. */
    bool ExistsAsFile() const;
    /** 0 when the size cannot be read. */
    unsigned long long GetSize() const;
    /** The size as "1.50 Ko", "2.50 Mo", ... */
    String GetHumanReadableSize() const;
    /** Writes the bytes as they are, replacing the content unless appending; false on any failure. */
    bool WriteString(const String& text, bool append) const;

    //==============================================================================
    // File-system operations.

    /**
        The guard before a file is written: an existing file is moved to the Trash with
        Overwrite::Yes and is an error otherwise; a folder at the path is an error. Raises
        kel::Exception; true when the path is free.
    */
    bool OverwriteIfNeeded(const Overwrite& overwrite) const;
    /**
        Moves the file into the user's Trash under a name no trashed file has yet, and records its
        original path. True when nothing is left at the path (also when nothing was there).
    */
    bool macMoveToTrash() const;
    /**
        Puts the file into the user's Trash as macMoveToTrash does, but leaves it at its path too:
        the Trash gets a hard link to it, or a copy where the Trash is on another file system.
        True when done, entry then naming the Trash's new file (for RemoveTrashEntry); false
        leaves the system's reason in errno.
    */
    bool LinkIntoTrash(File& entry) const;
    /** Removes a file that LinkIntoTrash put into the Trash, with its record; errno is kept. */
    static void RemoveTrashEntry(const File& entry);
    /**
        The error of an earlier file that could not go to the Trash: "Error deleting ", the quoted
        path, ": could not put it in the Trash" and the system's reason for errorNumber (none for 0).
    */
    static String TrashFailureMessage(const String& path, int errorNumber);
    /** Creates the folder and its missing parents (mode 0777 under the umask); raises for a path without a parent. */
    bool CreateDirectory() const;
    /** Creates the folder that will hold this file. */
    bool CreateDirectoryFor() const;
    /** Removes the file (an empty folder as a folder); true when nothing is left at the path. */
    bool DeleteFile() const;
    /**
        Renames; across file systems copies and removes the source (a source that cannot be removed
        stays, and its copy is removed again). An existing target is replaced atomically.
    */
    bool MoveFileTo(const File& target) const;
    /** Copies the file; an existing target is replaced atomically, never lost on failure. */
    bool CopyFileTo(const File& target) const;
    /** Copies a regular file with its permissions and times, through a temporary file in the destination's folder. */
    static bool macCopyTo(const String& destination, const String& source);
    /** For a missing path, the answer of its nearest existing folder. */
    bool HasWriteAccess() const;
    /** The application bundle's short version text, "???" when there is none. */
    String GetVersion() const;
    /** A value of the application bundle's information; bundles have none here, so it is empty. */
    String macGetBundleInformation(const String& key) const;

    /** The executable of the running process; the empty file when it cannot be read. */
    static File kel_getExecutableFile();
    /** The empty file for a value that names no folder. */
    static File GetSpecialLocation(SpecialLocation location);

    //==============================================================================
    // File names as Max passes them: maybe quoted, with stray blanks, relative, or in Max's
    // volume form 'Volume:/folder/name'. The cleaners unquote and trim the text first.

    /** The text as the cleaners take it: unquoted, then without leading and trailing blanks. */
    static String TrimMaxMspFilename(const String& text);
    /** 'Volume:/a/b' becomes '/Volumes/Volume/a/b' (text before the first ':', then the rest
        without the colon) when the text does not begin with '/' and holds a ':'; else unchanged. */
    static String TranslateAbsolutePathFromMaxMSP(const String& text);
    /** An absolute text (begins with '/' or '~') as it is, a text holding ":/" translated from
        the volume form, anything else inside the home folder; the empty text gives the empty file.
        A "~name" that File keeps relative (no user's home folder) is taken in the working folder. */
    static File CleanMaxMspFilename(const String& text);
    /** As CleanMaxMspFilename, but a relative name (the empty text too) lands in the presets
        folder, which is created when missing. */
    static File CleanPresetFilenameFromMaxMSP(const String& text);
    /**
        Whether the cleaned text names a file, as a save needs: false when its form alone names a
        folder, which a save would make "<folder>.txt" beside the folder: nothing but blanks and
        '/' (the empty text too), a last part "." or "..", '~' alone or '~user' followed only by
        '/' (a home folder), a volume with nothing after its ":/". Trailing '/' are left out
        first ("x/" names x); a name of an existing folder ("~/dir") is a file name, and so is
        "~name" without a '/' (a relative name, which File keeps as it is).
    */
    static bool HasFileName(const String& text);
    /** Raises "the name "<text>" has no file name" when HasFileName is false, and UnsupportedFile's
        text ("Invalid argument") for a text holding a 0 byte, before any expansion of '~'. */
    static void CheckHasFileName(const String& text);
    /** The existing file or folder the text names, tried as given (relative to the working
        folder) and then inside the home folder; raises NoSuchFile for the text otherwise, and
        UnsupportedFile ("Invalid argument") for a text holding a 0 byte. The empty text gives
        the empty file. */
    static File LoadFilenameFromMaxMsp(const String& text);

private:
    // Takes the paths the system gives (a link's resolved target) as they are.
    friend class TemporaryFile;

    struct Unnormalised
    {
    };
    File(const String& path, Unnormalised) : fullPath(path) {}

    static String normalise(const String& text);
    /** The working folder, normalised; the empty text when it cannot be read. */
    static String getCurrentWorkingDirectory();
    String getParentText() const;
    bool exists() const;
    bool isDirectory() const;

    String fullPath;
};
} // namespace kel
