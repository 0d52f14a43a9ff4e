#pragma once

#include "files/KelFile.h"

#include <cstdio>

namespace kel
{
/** Reads a text file line by line. */
class TextFileReader
{
public:
    TextFileReader() = default;
    ~TextFileReader();

    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    /**
        Closes any open file and opens this one. Raises NoSuchFile when the path is not an
        existing file (a folder among them); false when it cannot be opened or is not a regular
        file (a device or a pipe, which might never end).
    */
    bool Open(const File& file);

    /**
        The bytes up to the next line feed, or carriage return when stopAtCarriageReturn is set;
        the ending byte is consumed and not kept. A carriage return is kept otherwise. At the end
        of the file the line ends with the bytes.
    */
    String GetNextLine(bool stopAtCarriageReturn);

    /** True once no byte is left to read (also after a read error, or with no file open). */
    bool IsExhausted() const;

    /** Closes the file, when one is open. */
    void Close();

private:
    File file;
    std::FILE* stream = nullptr;
};
} // namespace kel
