#include "files/KelFileHandle.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kel
{
namespace
{
/**
    Runs an opener and passes on what escapes it at the opener's own locations (logged a second
    time): a kel::Exception with its text at exceptionLine, a standard exception with its text at
    standardLine, anything else as Unknown at unknownLine.
*/
template <typename Opening>
int passingOn(Opening&& opening, unsigned long exceptionLine, unsigned long standardLine, unsigned long unknownLine)
{
    try
    {
        return opening();
    }
    catch (const Exception& e)
    {
        throw Exception(e, SourceLineInfo("KelFileHandle", exceptionLine), true, false);
    }
    catch (const std::exception& e)
    {
        throw Exception(e, SourceLineInfo("KelFileHandle", standardLine), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(SourceLineInfo("KelFileHandle", unknownLine));
    }
}
} // namespace

int FileHandle::OpenFileForReading(const File& file)
{
    return passingOn(
        [&] {
            const int descriptor = open(file.GetFullPathName().GetChars(), O_RDONLY | O_CLOEXEC, 0644);
            if (descriptor == -1)
                throw exceptions::ErrorReadingFile(file, errno, KEL_LOCATION("KelFileHandle", 73));
            return descriptor;
        },
        76, 77, 78);
}

int FileHandle::OpenFileForWriting(const File& file)
{
    return passingOn(
        [&] {
            const char* path = file.GetFullPathName().GetChars();
            if (file.ExistsAsFile())
            {
                const int descriptor = open(path, O_RDWR | O_CLOEXEC);
                if (descriptor == -1)
                    throw exceptions::UnsupportedFile(file, errno, KEL_LOCATION("KelFileHandle", 120));
                lseek(descriptor, 0, SEEK_END);
                return descriptor;
            }
            const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (descriptor == -1)
                throw exceptions::UnsupportedFile(file, errno, KEL_LOCATION("KelFileHandle", 134));
            return descriptor;
        },
        138, 139, 140);
}
} // namespace kel
