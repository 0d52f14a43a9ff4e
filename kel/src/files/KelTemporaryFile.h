#pragma once

#include "files/KelFile.h"
#include "files/KelOverwrite.h"

#include <cstddef>

namespace kel
{
/**
    A new file written beside a target and moved over it once complete, so that a failed write
    never costs the file already at the target.

    The temporary file gets a short hidden name in the target's folder (the target's own name may
    be as long as a name can be) and is removed when the object goes, unless it became the target.
    Failures raise kel::Exceptions naming the target, with the system's reason.
*/
class TemporaryFile
{
public:
    /**
        Creates the temporary file, empty, beside the target; the target's folder must exist.
        Raises "Could not open file " (with the reason) when the target cannot be looked at (a
        link loop, a name too long) or the file cannot be created (a missing or read-only folder).
    */
    explicit TemporaryFile(const File& target);
    /** Removes the temporary file unless it replaced the target. */
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const File& GetFile() const noexcept { return temporary; }
    const File& GetTargetFile() const noexcept { return target; }

    /** Writes the bytes into the temporary file and closes it, raising "Error writing file " (with
        the reason) when a write or the close fails. */
    void Write(const void* data, size_t size);
    void Write(const String& text) { Write(text.GetChars(), text.GetLength()); }

    /**
        Applies the overwrite policy to the target (File::OverwriteIfNeeded: an existing file goes
        to the Trash with Overwrite::Yes and raises otherwise), then renames the temporary file
        over it. A failed rename raises "Error writing file " with the reason.
    */
    void OverwriteTargetFileWithTemporary(const Overwrite& overwrite);

private:
    File target;
    File temporary;
    bool moved = false;
};
} // namespace kel
