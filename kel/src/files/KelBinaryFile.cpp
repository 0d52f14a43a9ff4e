/*
 * Writes or reads a whole file in one call and reports whether every byte made it. The overwrite
 * policy runs before the writer is created, while an earlier file can still be moved aside.
 */
#include "files/KelBinaryFile.h"

#include "files/KelFile.h"
#include "files/KelFileReader.h"
#include "files/KelFileWriter.h"
#include "memory/KelMemoryBlock.h"
#include "memory/KelMemoryOutputStream.h"

namespace kel
{
bool BinaryFile::WriteData(const void* data, uint64_t count, const File& file, const Overwrite& overwrite)
{
    file.OverwriteIfNeeded(overwrite);
    FileWriter writer(file);
    const bool written = writer.Write(data, count);
    // Close is called even after a failed write, and its own failure counts too.
    const bool closed = writer.Close();
    return written && closed;
}

bool BinaryFile::WriteData(MemoryOutputStream& stream, const File& file, const Overwrite& overwrite)
{
    return WriteData(stream.GetData(), stream.GetDataSize(), file, overwrite);
}

bool BinaryFile::ReadData(MemoryBlock& block, const File& file)
{
    FileReader reader(file);
    return reader.Read(block) == reader.GetTotalLength();
}

MemoryBlock BinaryFile::ReadData(const File& file)
{
    MemoryBlock block;
    // The result is dropped, so callers who must detect a short read need the other overload.
    ReadData(block, file);
    return block;
}
} // namespace kel
