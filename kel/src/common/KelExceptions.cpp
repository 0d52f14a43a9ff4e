/*
 * Composes the texts of the file exceptions and hands them, with the caller's location, to the
 * Exception base. Each constructor taking a path gets its text from the matching message function,
 * so wording changes belong there. SystemReason yields a suffix meant to follow such a text.
 */
#include "common/KelExceptions.h"

#include "text/KelErrorText.h"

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

String SystemReason(int errorNumber)
{
    // The buffer is on this call's own stack because plain strerror need not be thread-safe.
    char buffer[256] = {0};
    // The GNU strerror_r answers a text that may or may not be the buffer.
    const char* const text = strerror_r(errorNumber, buffer, sizeof(buffer));
    // The leading space lets the result be appended directly: ENOENT gives " (No such file or
    // directory)".
    return String(" (") << text << ")";
}

Unknown::Unknown(const SourceLineInfo& location) noexcept : Exception(String("Unknown exception"), location, true, false) {}
// The destructors are defined out of line: each is its class's only virtual declared in the
// header, so under the Itanium ABI the vtable is emitted here.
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
