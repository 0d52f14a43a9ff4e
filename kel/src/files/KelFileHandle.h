#pragma once

namespace kel
{
class File;

/** Opens POSIX file descriptors. A failure raises; the descriptor is never -1 on return. */
class FileHandle
{
public:
    /** Read-only. Raises kel::Exception with the "Error reading file " text. */
    static int OpenFileForReading(const File& file);
    /** Read and write: an existing file is opened without truncation and positioned at its end
        (writing appends), a missing one is created (0644). Raises kel::Exception with the
        "Could not open file " text followed by the system's reason. */
    static int OpenFileForWriting(const File& file);
};
} // namespace kel
