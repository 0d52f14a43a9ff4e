#include "files/KelTextFileReader.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kel
{
namespace
{
/** Whether the path names a regular file, and its size; the system's reason in error when it
    cannot be looked at (0 for a file of another kind). */
bool regularFileSize(const String& path, unsigned long long& size, int& error)
{
    struct stat info;
    if (stat(path.GetChars(), &info) != 0)
    {
        error = errno;
        return false;
    }
    if (!S_ISREG(info.st_mode))
        return false;
    size = static_cast<unsigned long long>(info.st_size);
    return true;
}
} // namespace

TextFileReader::~TextFileReader()
{
    Close();
}

bool TextFileReader::Open(const File& newFile)
{
    try
    {
        Close();
        file = newFile;
        error = 0;
        // A folder reads as an error that never reaches the end, a pipe or device may never end.
        unsigned long long size = 0;
        if (regularFileSize(file.GetFullPathName(), size, error))
        {
            block.reset(new char[blockSize]);
            stream = std::fopen(file.GetFullPathName().GetChars(), "r");
            if (stream == nullptr)
                error = errno;
            unread = size;
        }
    }
    catch (const std::exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelTextFileReader", 84), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(KEL_LOCATION("KelTextFileReader", 85));
    }

    if (stream == nullptr)
    {
        if (!file.ExistsAsFile())
            throw exceptions::NoSuchFile(file, KEL_LOCATION("KelTextFileReader", 89));
        return false;
    }
    // The first block is read at once, so that an empty file is exhausted from the start.
    fill();
    return true;
}

bool TextFileReader::fill()
{
    next = 0;
    end = 0;
    if (error != 0)
        return false;
    errno = 0;
    end = std::fread(block.get(), 1, blockSize, stream);
    unread -= std::min<unsigned long long>(unread, end);
    checkStream();
    return end > 0;
}

bool TextFileReader::checkStream()
{
    if (error == 0 && std::ferror(stream))
        error = errno != 0 ? errno : EIO;
    return error == 0;
}

String TextFileReader::GetNextLine(bool stopAtCarriageReturn)
{
    String line;
    if (stream == nullptr)
        return line;
    std::string& bytes = line.GetStdString();
    for (;;)
    {
        if (next == end && !fill())
            return line;
        const char* const start = block.get() + next;
        const size_t count = end - next;
        const char* stop = static_cast<const char*>(std::memchr(start, '\n', count));
        if (stopAtCarriageReturn)
            if (const void* carriageReturn = std::memchr(start, '\r', stop != nullptr ? static_cast<size_t>(stop - start) : count))
                stop = static_cast<const char*>(carriageReturn);
        if (stop != nullptr)
        {
            bytes.append(start, static_cast<size_t>(stop - start));
            next += static_cast<size_t>(stop - start) + 1;
            // Read ahead, so that the end of the file is noticed as soon as no byte is left.
            if (next == end)
                fill();
            return line;
        }
        // A line longer than the block: room for what the file can still hold, once.
        if (bytes.empty())
            bytes.reserve(static_cast<size_t>(std::min<unsigned long long>(count + unread, bytes.max_size())));
        bytes.append(start, count);
        next = end;
    }
}

bool TextFileReader::ReadRest(MemoryBlock& bytes)
{
    bytes.SetSize(0, false);
    if (stream == nullptr)
        return error == 0;
    const size_t buffered = end - next;
    const auto expected = static_cast<size_t>(std::min<unsigned long long>(buffered + unread, SIZE_MAX / 2));
    bytes.SetSize(expected, false);
    if (buffered > 0)
        std::memcpy(bytes.GetData(), block.get() + next, buffered);
    size_t filled = buffered;
    while (filled < expected && error == 0)
    {
        errno = 0;
        const size_t read = std::fread(bytes.GetData() + filled, 1, expected - filled, stream);
        filled += read;
        if (!checkStream() || read == 0)
            break;
    }
    // A file that grew meanwhile goes on a block at a time.
    if (filled == expected)
        while (error == 0)
        {
            errno = 0;
            const size_t read = std::fread(block.get(), 1, blockSize, stream);
            if (read > 0)
            {
                bytes.SetSize(filled + read, false);
                std::memcpy(bytes.GetData() + filled, block.get(), read);
                filled += read;
            }
            if (!checkStream() || read == 0)
                break;
        }
    bytes.SetSize(filled, false);
    next = end = 0;
    unread = 0;
    return error == 0;
}

bool TextFileReader::Read(char* into, size_t maximum, size_t& count)
{
    count = 0;
    if (stream == nullptr || maximum == 0)
        return error == 0;
    size_t copied = std::min(end - next, maximum);
    std::memcpy(into, block.get() + next, copied);
    next += copied;
    if (copied < maximum && error == 0)
    {
        // Past the block, straight into the room given.
        errno = 0;
        const size_t read = std::fread(into + copied, 1, maximum - copied, stream);
        unread -= std::min<unsigned long long>(unread, read);
        copied += read;
        checkStream();
    }
    // Read ahead, so that the end of the file is noticed as soon as no byte is left.
    if (next == end)
        fill();
    count = copied;
    return error == 0;
}

bool TextFileReader::IsExhausted() const
{
    return stream == nullptr || next == end;
}

void TextFileReader::Close()
{
    if (stream == nullptr)
        return;
    std::fclose(stream);
    stream = nullptr;
    block.reset();
    next = 0;
    end = 0;
    unread = 0;
}
} // namespace kel
