#include "files/KelTextFileReader.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace kel
{
namespace
{
/** Whether the path names a regular file, and its size. */
bool regularFileSize(const String& path, unsigned long long& size)
{
    struct stat info;
    if (stat(path.GetChars(), &info) != 0 || !S_ISREG(info.st_mode))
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
        // A folder reads as an error that never reaches the end, a pipe or device may never end.
        unsigned long long size = 0;
        if (regularFileSize(file.GetFullPathName(), size))
        {
            block.reset(new char[blockSize]);
            stream = std::fopen(file.GetFullPathName().GetChars(), "r");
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
    end = std::fread(block.get(), 1, blockSize, stream);
    unread -= std::min<unsigned long long>(unread, end);
    return end > 0;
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

String TextFileReader::ReadRest()
{
    String rest;
    if (stream == nullptr)
        return rest;
    std::string& bytes = rest.GetStdString();
    bytes.reserve(static_cast<size_t>(std::min<unsigned long long>(end - next + unread, bytes.max_size())));
    bytes.append(block.get() + next, end - next);
    next = end;
    // The bytes go straight from the file into the room made; a file that grew meanwhile goes on
    // a block at a time.
    for (;;)
    {
        const size_t size = bytes.size();
        const size_t room = bytes.capacity() - size;
        if (room == 0)
        {
            const size_t read = std::fread(block.get(), 1, blockSize, stream);
            if (read == 0)
                break;
            bytes.append(block.get(), read);
            continue;
        }
        bytes.resize(size + room);
        const size_t read = std::fread(&bytes[size], 1, room, stream);
        bytes.resize(size + read);
        if (read < room)
            break;
    }
    next = end = 0;
    unread = 0;
    return rest;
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
