#pragma once

#include "files/KelFile.h"

#include <cstdint>

namespace kel
{
class MemoryBlock;

/**
    Writes bytes and little- or big-endian integers at a position that follows what was written.
    An existing file is appended to (the audio writers open a new temporary file, so a writer
    normally starts on an empty file). Failures are reported by false results, never raised;
    GetLastError tells the system's reason.
*/
class FileWriter
{
public:
    /** Creates the file's folder and opens the file; raises when either fails. */
    explicit FileWriter(const File& file);
    ~FileWriter();

    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    const File& GetFileName() const noexcept { return file; }
    /** The offset of the next write; -1 after a failed seek (until a seek lands). */
    int64_t GetPosition() const noexcept { return position; }

    /** Seeks to the offset (nothing when already there); on failure the position becomes -1. */
    bool SetPosition(uint64_t newPosition);

    /** Writes the bytes (a write cut short is followed by one that tells why); true only when
        every byte was written. */
    bool Write(const void* data, uint64_t count);
    bool Write(const MemoryBlock& block);
    /** One one-byte write per repetition; false at the first that fails. */
    bool WriteRepeatedByte(char byte, uint64_t count);

    bool WriteByte(char value);
    bool WriteShort(int16_t value);
    bool WriteShortBigEndian(int16_t value);
    bool WriteInt(int32_t value);
    bool WriteIntBigEndian(int32_t value);
    bool WriteInt64(int64_t value);

    /** Closes the file; false when closing fails (written data may be lost). True when none is open. */
    bool Close();

    /** The system's error number of the last call that failed; 0 while none has. */
    int GetLastError() const noexcept { return lastError; }

private:
    /** Little-endian when !bigEndian. */
    template <typename T>
    bool writeInteger(T value, bool bigEndian);

    File file;
    int64_t position = 0;
    int descriptor = -1;
    int lastError = 0;
};
} // namespace kel
