/*
 * Reads a file through one descriptor, held from construction to destruction. SetPosition only
 * records where to go; the next Read does the seek, then advances the position by the bytes that
 * arrived, which keeps it equal to the descriptor's own offset. Reading the whole file into a
 * block builds on these two.
 */
#include "files/KelFileReader.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFileHandle.h"
#include "memory/KelMemoryBlock.h"

#include <unistd.h>

#include <cerrno>

namespace kel
{
FileReader::FileReader(const File& f) : file(f)
{
    // Checked before opening, because POSIX lets a folder be opened read-only and only the later
    // reads would fail.
    if (!file.ExistsAsFile())
        throw exceptions::NoSuchFile(file, KEL_LOCATION("KelFileReader", 30));
    totalLength = static_cast<int64_t>(file.GetSize());
    descriptor = FileHandle::OpenFileForReading(file);
    if (descriptor == -1)
        throw exceptions::UnsupportedFile(file, KEL_LOCATION("KelFileReader", 39));
}

FileReader::~FileReader()
{
    if (descriptor != -1)
        close(descriptor);
}

bool FileReader::SetPosition(int64_t newPosition)
{
    if (newPosition < 0)
        newPosition = 0;
    else if (newPosition > totalLength)
        newPosition = totalLength;
    if (newPosition != position)
    {
        position = newPosition;
        needsSeek = true;
    }
    return true;
}

int64_t FileReader::Read(void* destination, int64_t maximum)
{
    if (maximum <= 0)
        return 0;
    if (needsSeek)
    {
        if (descriptor == -1 || position < 0)
            return 0;
        if (lseek(descriptor, position, SEEK_SET) != position)
        {
            // needsSeek stays set, so the next Read tries the seek again.
            error = errno;
            return 0;
        }
        needsSeek = false;
    }
    if (descriptor == -1)
        return 0;

    ssize_t n = 0;
    do
        n = read(descriptor, destination, static_cast<size_t>(maximum));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        error = errno;
    if (n <= 0)
        return 0;
    position += n;
    return n;
}

int64_t FileReader::Read(MemoryBlock& block)
{
    SetPosition(0);
    block.SetSize(static_cast<uint64_t>(totalLength), false);
    if (totalLength == 0)
        return 0;

    int64_t count = 0;
    while (count < totalLength)
    {
        // One read may bring fewer bytes than asked: of 10000, a first 4096 leaves 5904 to fetch,
        // stored from offset 4096.
        const int64_t n = Read(block.GetData() + count, totalLength - count);
        if (n <= 0)
            break;
        count += n;
    }
    // Only the bytes that arrived stay in the block.
    if (count < totalLength)
        block.SetSize(static_cast<uint64_t>(count), false);
    return count;
}
} // namespace kel
