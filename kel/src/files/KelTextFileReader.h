#pragma once

#include "files/KelFile.h"
#include "memory/KelMemoryBlock.h"

#include <cstdio>
#include <memory>

namespace kel
{
/** Reads a text file line by line, a block of bytes at a time. */
class TextFileReader
{
public:
    TextFileReader() = default;
    ~TextFileReader();

    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    /**
        Closes any open file and opens this one. Raises NoSuchFile when the path is not an
        existing file (a folder among them); false when it cannot be opened (GetError tells the
        system's reason) or is not a regular file (a device or a pipe, which might never end).
        The first block is read here: a read that fails already is told by GetError.
    */
    bool Open(const File& file);

    /**
        The bytes up to the next line feed, or carriage return when stopAtCarriageReturn is set;
        the ending byte is consumed and not kept. A carriage return is kept otherwise. At the end
        of the file the line ends with the bytes, and so it does at a failed read (GetError).
    */
    String GetNextLine(bool stopAtCarriageReturn);

    /** Every byte not read yet, at once, into bytes: read straight into a block the size of the
        rest of the file as it was at opening (not zeroed first), then what it holds beyond, to
        its end. False when a read failed (GetError), then bytes holds what arrived before. */
    bool ReadRest(MemoryBlock& bytes);

    /** Reads up to maximum bytes into the room given (the bytes after the last line read first);
        count is the number read, 0 at the end of the file. False when a read failed (GetError). */
    bool Read(char* into, size_t maximum, size_t& count);

    /** The system's error number of the failed opening or read, 0 while none failed; a failed
        read ends the reading, as the end of the file does. */
    int GetError() const noexcept { return error; }

    /** The bytes not read yet, as far as the file's size at opening tells (a bound, not a
        promise: the file may change meanwhile). */
    unsigned long long GetBytesLeft() const noexcept { return (end - next) + unread; }

    /** True once no byte is left to read (also after a read error, or with no file open). */
    bool IsExhausted() const;

    /** Closes the file, when one is open. */
    void Close();

private:
    /** Reads the next block; false at the end of the file or on a read error. */
    bool fill();
    /** Notes a failed read of the stream (its error flag set), once; false when one failed. */
    bool checkStream();

    static constexpr size_t blockSize = 1 << 16;

    File file;
    std::FILE* stream = nullptr;
    std::unique_ptr<char[]> block;
    /** The bytes of the block not read yet: [next, end). */
    size_t next = 0;
    size_t end = 0;
    /** Bytes of the file not in the block yet, as its size was at opening (a bound, not a promise). */
    unsigned long long unread = 0;
    int error = 0;
};
} // namespace kel
