#include "files/KelTextFileReader.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <sys/stat.h>

namespace kel
{
namespace
{
bool isRegularFile(const String& path)
{
    struct stat info;
    return stat(path.GetChars(), &info) == 0 && S_ISREG(info.st_mode);
}

/** Reads ahead one byte and puts it back, so that the end of the file is noticed as soon as
    no byte is left. */
void peek(std::FILE* stream)
{
    const int c = std::fgetc(stream);
    if (c != EOF)
        std::ungetc(c, stream);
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
        if (isRegularFile(file.GetFullPathName()))
            stream = std::fopen(file.GetFullPathName().GetChars(), "r");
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
    peek(stream);
    return true;
}

String TextFileReader::GetNextLine(bool stopAtCarriageReturn)
{
    String line;
    if (stream == nullptr)
        return line;
    for (;;)
    {
        const int c = std::fgetc(stream);
        if (c == EOF)
            return line;
        if (c == '\n' || (c == '\r' && stopAtCarriageReturn))
            break;
        line.Append(static_cast<char>(c));
    }
    peek(stream);
    return line;
}

bool TextFileReader::IsExhausted() const
{
    return stream == nullptr || std::feof(stream) != 0 || std::ferror(stream) != 0;
}

void TextFileReader::Close()
{
    if (stream == nullptr)
        return;
    std::fclose(stream);
    stream = nullptr;
}
} // namespace kel
