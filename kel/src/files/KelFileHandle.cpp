#include "files/KelFileHandle.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace kel
{
// Both openers raise a file exception and pass it, or anything else that escapes, on as a plain
// kel::Exception at their own location (logged a second time).

int FileHandle::OpenFileForReading(const File& file)
{
    try
    {
        const int descriptor = open(file.GetFullPathName().GetChars(), O_RDONLY | O_CLOEXEC, 0644);
        if (descriptor == -1)
            throw exceptions::ErrorReadingFile(file.GetFullPathName(), KEL_LOCATION("KelFileHandle", 73));
        return descriptor;
    }
    catch (const Exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelFileHandle", 76), true, false);
    }
    catch (const std::exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelFileHandle", 77), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(KEL_LOCATION("KelFileHandle", 78));
    }
}

int FileHandle::OpenFileForWriting(const File& file)
{
    try
    {
        const char* path = file.GetFullPathName().GetChars();
        if (file.ExistsAsFile())
        {
            const int descriptor = open(path, O_RDWR | O_CLOEXEC);
            if (descriptor == -1)
                throw exceptions::UnsupportedFile(file, KEL_LOCATION("KelFileHandle", 120));
            lseek(descriptor, 0, SEEK_END);
            return descriptor;
        }
        const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor == -1)
            throw exceptions::UnsupportedFile(file, KEL_LOCATION("KelFileHandle", 134));
        return descriptor;
    }
    catch (const Exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelFileHandle", 138), true, false);
    }
    catch (const std::exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelFileHandle", 139), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(KEL_LOCATION("KelFileHandle", 140));
    }
}
} // namespace kel
