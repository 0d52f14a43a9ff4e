#pragma once

#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"
#include "files/KelOverwrite.h"
#include "text/KelString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct _mat_t;

namespace kel
{
/**
    A MATLAB MAT file (version 5) written through libmatio: each multichannel buffer becomes one
    named two-dimensional double variable with one row per channel and one column per sample.
    The file stays open until Close() or the end of the object; failures are kel::Exceptions.
*/
class MatioFile
{
public:
    enum OpenMode
    {
        ReadOnly = 0,
        ReadWrite = 1,
        /** A new file, whatever is at the path (its content is replaced). */
        NewFile = 2
    };

    enum Compression
    {
        None = 0,
        Zlib = 1
    };

    static constexpr Compression DefaultCompression = Zlib;

    /**
        Creates the file's folder when needed, then opens an existing file (read-write or
        read-only as the mode says) or creates a new MAT 5 file, whatever the mode; NewFile always
        creates one.
    */
    MatioFile(const File& file, const OpenMode& mode);
    /** Closes the file when Close() has not; a failure then goes unreported. */
    ~MatioFile();

    /**
        Closes the file; false when closing fails or when a variable written since opening does
        not read back as written. The library buffers what it writes and reports neither its
        write nor its close failures, so a full disk shows only here: a file written for keeps is
        good only when this answered true. Once closed, writes and deletions raise.
    */
    bool Close();

    /**
        The system's error number behind the last failure of Write or Close (the library writes
        through the C library, which leaves it in errno, also where the library itself goes on as
        if the write had succeeded); 0 when none is known.
    */
    int GetSystemError() const noexcept { return systemError; }

    MatioFile(const MatioFile&) = delete;
    MatioFile& operator=(const MatioFile&) = delete;

    /**
        Writes the buffer as the variable name: a channels x samples double matrix (empty, with
        those dimensions, when either is 0), compressed unless compression is None. With
        Overwrite::Yes an existing variable of that name is deleted first; otherwise writing
        over an existing variable fails and leaves it as it was.
    */
    void Write(const AudioBuffer<float>& buffer, const String& name, const Overwrite& overwrite,
               const Compression& compression) const;

    /** Removes the variable from the file; refused in a read-only file. */
    void DeleteVariable(const String& name) const;

private:
    /** What Close reads back: a variable's name, dimensions and a checksum of its values. */
    struct WrittenVariable
    {
        String name;
        size_t rows = 0;
        size_t columns = 0;
        uint64_t checksum = 0;
    };

    bool readsBackAsWritten() const;
    /** Keeps errno after a library call: the first error of a call that seemed to succeed. */
    void noteErrno() const;
    /** Makes the error behind a failure known: the failing call's own, else an earlier one. */
    void failWith(int error) const;
    /** Drops the variable from what Close reads back. */
    void forget(const String& name) const;

    _mat_t* handle = nullptr;
    bool readOnly = false;
    String path;
    mutable std::vector<WrittenVariable> written;
    mutable int unreportedError = 0;
    mutable int systemError = 0;
};
} // namespace kel
