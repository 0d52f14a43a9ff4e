#include "matlab/KelMatioFile.h"

#include "common/KelLocation.h"
#include "memory/KelHeapBlock.h"

#include <matio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kel
{
namespace matioHelper
{
/**
    A rank-2 double variable over column-major data that the caller keeps alive until the
    variable is freed (the library does not copy it); no data when either dimension is 0.
*/
matvar_t* createMatVar(const double* columnMajor, size_t rows, size_t columns, const String& name)
{
    size_t dimensions[2] = {rows, columns};
    void* data = rows == 0 || columns == 0 ? nullptr : const_cast<double*>(columnMajor);
    return Mat_VarCreate(name.GetChars(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dimensions, data, MAT_F_DONT_COPY_DATA);
}

/** Writes the variable and frees it, whether the write succeeded or not; true on success. */
bool writeVariable(mat_t* handle, matvar_t* variable, const MatioFile::Compression& compression)
{
    const int result = Mat_VarWrite(handle, variable,
                                    compression != MatioFile::None ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE);
    Mat_VarFree(variable);
    return result == 0;
}

/** FNV-1a over the bytes of the values. */
uint64_t checksumOf(const double* values, size_t count)
{
    uint64_t hash = 14695981039346656037ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    for (size_t i = 0; i < count * sizeof(double); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    return hash;
}

/**
    True when the data elements after the 128-byte header fill the file exactly: each one's tag
    (type, then size, in the file's byte order) followed by that many bytes, padded to 8 bytes
    but for compressed elements. The library's reader does not see a stream cut short of its
    last bytes, other readers refuse it.
*/
bool elementsFillTheFile(const String& path)
{
    std::FILE* const file = std::fopen(path.GetChars(), "rb");
    if (file == nullptr)
        return false;
    unsigned char header[128];
    bool good = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    const bool swapped = header[126] == 'M' && header[127] == 'I';
    const auto read32 = [&](const unsigned char* b) {
        return swapped ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]))
                       : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]));
    };
    long long size = -1;
    if (good && std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    long long offset = 128;
    while (good && offset < size)
    {
        unsigned char tag[8];
        good = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(tag, 1, 8, file) == 8;
        const uint32_t type = read32(tag);
        const long long bytes = read32(tag + 4);
        offset += 8 + (type == MAT_T_COMPRESSED ? bytes : (bytes + 7) / 8 * 8);
    }
    std::fclose(file);
    return good && offset == size;
}

/** True when the file holds a variable of that name (only its header is read). */
bool hasVariable(mat_t* handle, const String& name)
{
    matvar_t* const info = Mat_VarReadInfo(handle, name.GetChars());
    Mat_VarFree(info);
    return info != nullptr;
}
} // namespace matioHelper

MatioFile::MatioFile(const File& file, const OpenMode& mode)
{
    if (!file.CreateDirectoryFor())
        KEL_THROW(String("Couldn't create or write in folder ") << file.GetParentDirectory().GetFullPathName().Quoted('"'),
                  "KelMatioFile", 44);

    path = file.GetFullPathName();
    if (mode != NewFile && file.ExistsAsFile())
    {
        readOnly = mode != ReadWrite;
        handle = Mat_Open(path.GetChars(), readOnly ? MAT_ACC_RDONLY : MAT_ACC_RDWR);
    }
    else
    {
        readOnly = false;
        handle = Mat_CreateVer(path.GetChars(), nullptr, MAT_FT_MAT5);
    }
    if (handle == nullptr)
        KEL_THROW(String("error creating ") << path.Quoted('"'), "KelMatioFile", 59);
}

MatioFile::~MatioFile()
{
    if (handle != nullptr)
        Mat_Close(handle);
}

bool MatioFile::Close()
{
    if (handle == nullptr)
        return true;
    errno = 0;
    const int result = Mat_Close(handle);
    const int closeError = errno;
    handle = nullptr;
    const bool good = result == MATIO_E_NO_ERROR && readsBackAsWritten();
    written.clear();
    if (!good)
        failWith(closeError);
    unreportedError = 0;
    return good;
}

void MatioFile::noteErrno() const
{
    if (unreportedError == 0)
        unreportedError = errno;
}

void MatioFile::failWith(int error) const
{
    systemError = error != 0 ? error : unreportedError;
}

bool MatioFile::readsBackAsWritten() const
{
    if (written.empty())
        return true;
    if (!matioHelper::elementsFillTheFile(path))
        return false;
    mat_t* const reader = Mat_Open(path.GetChars(), MAT_ACC_RDONLY);
    if (reader == nullptr)
        return false;
    bool good = true;
    for (const WrittenVariable& expected : written)
    {
        matvar_t* const variable = Mat_VarRead(reader, expected.name.GetChars());
        const size_t count = expected.rows * expected.columns;
        good = variable != nullptr && variable->rank == 2 && variable->class_type == MAT_C_DOUBLE
               && variable->dims[0] == expected.rows && variable->dims[1] == expected.columns
               && (count == 0
                   || (variable->data != nullptr
                       && matioHelper::checksumOf(static_cast<const double*>(variable->data), count)
                              == expected.checksum));
        Mat_VarFree(variable);
        if (!good)
            break;
    }
    Mat_Close(reader);
    return good;
}

void MatioFile::Write(const AudioBuffer<float>& buffer, const String& name, const Overwrite& overwrite,
                      const Compression& compression) const
{
    // One conversion: channel c, sample s at c + s x channels, as the file stores it.
    const size_t rows = buffer.GetNumChannels();
    const size_t columns = buffer.GetNumSamples();
    HeapBlock<double> columnMajor;
    columnMajor.Malloc(rows * columns);
    double* const out = columnMajor.Get();
    for (size_t c = 0; c < rows; ++c)
    {
        const float* const in = buffer.GetReadPointer(static_cast<unsigned int>(c));
        for (size_t s = 0; s < columns; ++s)
            out[c + s * rows] = static_cast<double>(in[s]);
    }

    if (handle == nullptr)
        KEL_THROW(String("error writing variable ") << name.Quoted('"'), "KelMatioFile", 171);
    if (overwrite == Overwrite::Yes && matioHelper::hasVariable(handle, name))
        DeleteVariable(name);

    // The library accepts writes into a file it opened read-only and drops them silently.
    if (readOnly)
        KEL_THROW(String("error writing variable ") << name.Quoted('"'), "KelMatioFile", 88);
    matvar_t* const variable = matioHelper::createMatVar(out, rows, columns, name);
    errno = 0;
    if (variable == nullptr || !matioHelper::writeVariable(handle, variable, compression))
    {
        failWith(errno);
        KEL_THROW(String("error writing variable ") << name.Quoted('"'), "KelMatioFile", 91);
    }
    noteErrno();
    forget(name);
    written.push_back({name, rows, columns, matioHelper::checksumOf(out, rows * columns)});
}

void MatioFile::forget(const String& name) const
{
    written.erase(std::remove_if(written.begin(), written.end(),
                                 [&](const WrittenVariable& variable) { return variable.name == name; }),
                  written.end());
}

void MatioFile::DeleteVariable(const String& name) const
{
    if (readOnly || handle == nullptr)
        KEL_THROW(String("cannot delete variable ") << name.Quoted('"'), "KelMatioFile", 97);
    forget(name);
    if (Mat_VarDelete(handle, name.GetChars()) != 0)
        KEL_THROW(String("error deleting variable ") << name.Quoted('"'), "KelMatioFile", 99);
}
} // namespace kel
