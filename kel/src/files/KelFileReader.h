#pragma once

#include "files/KelFile.h"
#include "memory/KelInputStream.h"

#include <cstdint>

namespace kel
{
class MemoryBlock;

/**
    A file read as an input stream. The length is the file's size when it was opened.
    Moving the position is lazy: the descriptor is sought only by the next read.
    Short or failed reads are reported by the counts, never by exceptions; GetError tells a
    failed read from the end of the file.
*/
class FileReader : public InputStream
{
public:
    /** Raises NoSuchFile when the path is not an existing file, and the opener's exception. */
    explicit FileReader(const File& file);
    ~FileReader() override;

    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    int64_t GetTotalLength() override { return totalLength; }
    int64_t GetSize() const noexcept { return totalLength; }
    bool IsExhausted() override { return position >= totalLength; }
    int64_t GetPosition() override { return position; }
    /** Clamped to [0, total length]; no system call. Always true. */
    bool SetPosition(int64_t newPosition) override;
    /** One read of up to maximum bytes at the position; the number read (0 on failure). */
    int64_t Read(void* destination, int64_t maximum) override;

    /**
        The whole file from its start: reads until every byte has arrived or a read brings
        nothing, and leaves the block sized to the bytes read. Returns that number.
    */
    int64_t Read(MemoryBlock& block);

    /** The system's error number of the last read or seek that failed, 0 while none failed. */
    int GetError() const noexcept { return error; }

private:
    File file;
    int64_t totalLength = 0;
    int64_t position = 0;
    int descriptor = -1;
    bool needsSeek = true;
    int error = 0;
};
} // namespace kel
