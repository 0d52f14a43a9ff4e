#pragma once

#include "files/KelOverwrite.h"

#include <cstdint>

namespace kel
{
class File;
class MemoryBlock;
class MemoryOutputStream;

/** Whole files in one call. */
class BinaryFile
{
public:
    /**
        Applies the overwrite policy (raises when the file exists and may not be replaced), then
        writes the bytes into a new file. True when every byte was written and the file closed.
    */
    static bool WriteData(const void* data, uint64_t count, const File& file, const Overwrite& overwrite);
    static bool WriteData(MemoryOutputStream& stream, const File& file, const Overwrite& overwrite);

    /** The whole file into the block, sized to the bytes that arrived; true when they are the
        whole file. Raises when the file is missing or cannot be opened. */
    static bool ReadData(MemoryBlock& block, const File& file);
    /** A new block holding the file's bytes. */
    static MemoryBlock ReadData(const File& file);
};
} // namespace kel
