#pragma once

#include "files/KelFile.h"
#include "files/KelOverwrite.h"

#include <cstddef>
#include <vector>

namespace kel
{
/**
    A new file written beside a target and moved over it once complete, so that a failed write
    never costs the file already at the target, and a new file is there whole or not at all.

    A target that is a symbolic link is written through: the file it names is replaced, the link
    stays, and the temporary file sits beside that file (a link to nothing is refused). The
    temporary file gets a short hidden name (the target's own name may be as long as a name can
    be); it and the folders made for it are removed when the object goes, unless it became the
    target. Failures raise kel::Exceptions naming the target, with the system's reason.
*/
class TemporaryFile
{
public:
    /**
        Creates the temporary file, empty, beside the target, making the missing folders first
        unless told not to. Raises "Could not open file " (with the reason) when the target cannot
        be looked at (a link loop, a name too long, a name holding a 0 byte: "Invalid argument",
        before anything is made), a folder for it cannot be made or the file cannot be created, "Error writing file " for a link to nothing, and the quoted path with
        " is a folder" for a folder at the target.
    */
    explicit TemporaryFile(const File& target, bool makeFolders = true);
    /** Removes the temporary file and the folders made for it unless it replaced the target. */
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const File& GetFile() const noexcept { return temporary; }
    const File& GetTargetFile() const noexcept { return target; }

    /** Writes the bytes into the temporary file (replacing what it held), flushes them to disk and
        closes it, raising "Error writing file " (with the reason) when any of that fails. */
    void Write(const void* data, size_t size);
    void Write(const String& text) { Write(text.GetChars(), text.GetLength()); }

    /**
        Puts the temporary file in the target's place, whoever wrote it: flushes it to disk, then
        applies the overwrite policy to the file there. An existing file raises "File already
        exists " unless the policy is Overwrite::Yes; with Yes the new file takes its permission
        bits, it goes into the Trash (raising "Error deleting ", the step and the reason when it
        cannot) and the new file is renamed over it, so that a file stands under the name at every
        moment. A failed flush or rename raises "Error writing file " with the reason and leaves
        the earlier file where it was, out of the Trash again.
    */
    void OverwriteTargetFileWithTemporary(const Overwrite& overwrite);

    /** The bytes as the new content of the target, through a temporary file (the steps above). */
    static void ReplaceContent(const File& target, const void* data, size_t size, const Overwrite& overwrite,
                               bool makeFolders = true);
    static void ReplaceContent(const File& target, const String& text, const Overwrite& overwrite,
                               bool makeFolders = true)
    {
        ReplaceContent(target, text.GetChars(), text.GetLength(), overwrite, makeFolders);
    }

private:
    void makeFolder(const File& folder);
    void removeWhatWasMade() noexcept;

    File target;
    /** The file replaced: the target, or the file its symbolic link names. */
    File destination;
    File temporary;
    /** The folders made for the file, outermost first. */
    std::vector<String> madeFolders;
    bool moved = false;
};
} // namespace kel
