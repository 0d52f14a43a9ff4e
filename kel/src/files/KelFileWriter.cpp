/*
 * Writes raw bytes and fixed-width integers through a file descriptor and tracks the file offset
 * beside it. Integers are laid out as bytes and passed to Write, which hands them to writeAll, the
 * loop that makes the system calls; repeated bytes go to that loop directly. A descriptor of -1
 * means no file is open. A failing call stores its error number in lastError, which a later
 * success does not clear, so it means something only after a false result.
 */
#include "files/KelFileWriter.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "files/KelFileHandle.h"
#include "memory/KelMemoryBlock.h"

#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace kel
{
namespace
{
/** Writes until every byte is written or a write fails (again when a signal interrupted one):
    the bytes written; a failure sets error (ENOSPC for a write that writes nothing without one). */
int64_t writeAll(int descriptor, const void* data, uint64_t count, int& error)
{
    const char* bytes = static_cast<const char*>(data);
    uint64_t done = 0;
    while (done < count)
    {
        const ssize_t n = write(descriptor, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A short write is followed by one that tells why (a full device, a size limit).
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    // The count is returned after a failure too, so that the caller can advance its position by
    // what did reach the file.
    return static_cast<int64_t>(done);
}
} // namespace

FileWriter::FileWriter(const File& f) : file(f)
{
    if (!file.CreateDirectoryFor())
        KEL_THROW(String("Couldn't create or write in folder ") << file.GetParentDirectory().GetFullPathName().Quoted('"'),
                  "KelFileWriter", 33);
    descriptor = FileHandle::OpenFileForWriting(file);
    // The starting position is wherever opening left the descriptor, not an assumed 0.
    const off_t offset = lseek(descriptor, 0, SEEK_CUR);
    if (offset < 0)
    {
        close(descriptor);
        descriptor = -1;
        return;
    }
    position = offset;
}

FileWriter::~FileWriter()
{
    // A failure to close goes unreported here; a caller that must know calls Close first.
    if (descriptor != -1)
        close(descriptor);
}

bool FileWriter::SetPosition(uint64_t newPosition)
{
    // The sign test matters: an unknown position of -1 would convert to the largest uint64_t and
    // match that offset.
    if (position >= 0 && static_cast<uint64_t>(position) == newPosition)
        return true;
    const off_t target = static_cast<off_t>(newPosition);
    if (descriptor != -1 && target >= 0 && lseek(descriptor, target, SEEK_SET) == target)
    {
        position = target;
        return true;
    }
    lastError = descriptor == -1 ? EBADF : errno;
    position = -1;
    return false;
}

bool FileWriter::Write(const void* data, uint64_t count)
{
    if (descriptor == -1)
    {
        if (count != 0)
            lastError = EBADF;
        return count == 0;
    }
    if (count == 0)
        return true;
    const int64_t written = writeAll(descriptor, data, count, lastError);
    // After 4 of 10 bytes written at 100 the position is 104, though the result is false. An
    // unknown position stays unknown.
    if (position >= 0)
        position += written;
    return static_cast<uint64_t>(written) == count;
}

bool FileWriter::Write(const MemoryBlock& block)
{
    return Write(block.GetData(), block.GetSize());
}

bool FileWriter::WriteRepeatedByte(char byte, uint64_t count)
{
    if (count == 0)
        return true;
    if (descriptor == -1)
    {
        lastError = EBADF;
        return false;
    }
    for (uint64_t i = 0; i < count; ++i)
    {
        if (writeAll(descriptor, &byte, 1, lastError) != 1)
            return false;
        if (position >= 0)
            ++position;
    }
    return true;
}

template <typename T>
bool FileWriter::writeInteger(T value, bool bigEndian)
{
    using U = std::make_unsigned_t<T>;
    // Shifting an unsigned value makes the layout independent of the host's byte order: 0x1234
    // gives 12 34 when big-endian (shifts 8, 0) and 34 12 otherwise (shifts 0, 8).
    const U bits = static_cast<U>(value);
    unsigned char bytes[sizeof(T)];
    for (unsigned int i = 0; i < sizeof(T); ++i)
    {
        const unsigned int shift = 8 * (bigEndian ? sizeof(T) - 1 - i : i);
        bytes[i] = static_cast<unsigned char>(bits >> shift);
    }
    return Write(bytes, sizeof(T));
}

bool FileWriter::WriteByte(char value)
{
    return Write(&value, 1);
}

bool FileWriter::WriteShort(int16_t value)
{
    return writeInteger(value, false);
}

bool FileWriter::WriteShortBigEndian(int16_t value)
{
    return writeInteger(value, true);
}

bool FileWriter::WriteInt(int32_t value)
{
    return writeInteger(value, false);
}

bool FileWriter::WriteIntBigEndian(int32_t value)
{
    return writeInteger(value, true);
}

bool FileWriter::WriteInt64(int64_t value)
{
    return writeInteger(value, false);
}

bool FileWriter::Close()
{
    if (descriptor == -1)
        return true;
    const int result = close(descriptor);
    // Cleared even when closing failed, so that the destructor cannot close a number the system
    // may have given to another file.
    descriptor = -1;
    if (result != 0)
        lastError = errno;
    return result == 0;
}
} // namespace kel
