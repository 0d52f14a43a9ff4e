#include "common/KelExceptions.h"

#include "text/KelErrorText.h"

#include <cstdio>
#include <cstring>

namespace kel
{
namespace exceptions
{
String NoSuchFileMessage(const String& path)
{
    return String("Could not find file ") << ErrorText::Quoted(path);
}

String UnsupportedFileMessage(const String& path)
{
    return String("Could not open file ") << ErrorText::Quoted(path) << ". Unsupported format?";
}

String ErrorWritingFileMessage(const String& path)
{
    return String("Error writing file ") << ErrorText::Quoted(path);
}

String ErrorReadingFileMessage(const String& path)
{
    return String("Error reading file ") << ErrorText::Quoted(path);
}

namespace
{
// strerror_r comes in two forms: the GNU one answers the text (the buffer or a static one), the
// POSIX one (macOS) fills the buffer and answers 0 or an error. Overloading on the answer's
// type builds with either.
[[maybe_unused]] const char* reasonText(const char* gnuText, char*, std::size_t, int) noexcept
{
    return gnuText;
}

[[maybe_unused]] const char* reasonText(int posixResult, char* buffer, std::size_t size, int errorNumber) noexcept
{
    if (posixResult != 0 && buffer[0] == '\0')
        std::snprintf(buffer, size, "Unknown error %d", errorNumber);
    return buffer;
}
} // namespace

String SystemReason(int errorNumber)
{
    char buffer[256] = {0};
    return String(" (") << reasonText(strerror_r(errorNumber, buffer, sizeof(buffer)), buffer, sizeof(buffer), errorNumber) << ")";
}

Unknown::Unknown(const SourceLineInfo& location) noexcept : Exception(String("Unknown exception"), location, true, false) {}
Unknown::~Unknown() = default;

NoSuchFile::NoSuchFile(const String& path, const SourceLineInfo& location) noexcept
    : Exception(NoSuchFileMessage(path), location, true, false)
{
}
NoSuchFile::~NoSuchFile() = default;

UnsupportedFile::UnsupportedFile(const String& path, const SourceLineInfo& location) noexcept
    : Exception(UnsupportedFileMessage(path), location, true, false)
{
}
UnsupportedFile::~UnsupportedFile() = default;

ErrorWritingFile::ErrorWritingFile(const String& path, const SourceLineInfo& location) noexcept
    : Exception(ErrorWritingFileMessage(path), location, true, false)
{
}
ErrorWritingFile::~ErrorWritingFile() = default;

ErrorReadingFile::ErrorReadingFile(const String& path, const SourceLineInfo& location) noexcept
    : Exception(ErrorReadingFileMessage(path), location, true, false)
{
}
ErrorReadingFile::~ErrorReadingFile() = default;

ExceptionalWarning::ExceptionalWarning(const String& message, const SourceLineInfo& location) noexcept
    : Exception(message, location, true, false)
{
}
ExceptionalWarning::~ExceptionalWarning() = default;
} // namespace exceptions
} // namespace kel
