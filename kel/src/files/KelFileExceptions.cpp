/*
 * Turns a kel::File into the path text that the exceptions carry. The constructors without an
 * error number delegate to the overload that takes the path, while those with one build the
 * Exception base directly, adding the system's reason to the message.
 */
#include "common/KelExceptions.h"
#include "files/KelFile.h"

// The file exceptions built from a kel::File: the same messages with the file's path.

namespace kel
{
namespace exceptions
{
NoSuchFile::NoSuchFile(const File& file, const SourceLineInfo& location) noexcept
    : NoSuchFile(file.GetFullPathName(), location)
{
}

UnsupportedFile::UnsupportedFile(const File& file, const SourceLineInfo& location) noexcept
    : UnsupportedFile(file.GetFullPathName(), location)
{
}

ErrorWritingFile::ErrorWritingFile(const File& file, const SourceLineInfo& location) noexcept
    : ErrorWritingFile(file.GetFullPathName(), location)
{
}

// The error number arrives by value, so a caller can pass errno straight in: calls that change
// errno while the message is being built no longer affect the reason.
UnsupportedFile::UnsupportedFile(const File& file, int errorNumber, const SourceLineInfo& location) noexcept
    : Exception(UnsupportedFileMessage(file.GetFullPathName()) << SystemReason(errorNumber), location, true, false)
{
}

ErrorWritingFile::ErrorWritingFile(const File& file, int errorNumber, const SourceLineInfo& location) noexcept
    : Exception(ErrorWritingFileMessage(file.GetFullPathName()) << SystemReason(errorNumber), location, true, false)
{
}

ErrorReadingFile::ErrorReadingFile(const File& file, int errorNumber, const SourceLineInfo& location) noexcept
    : Exception(ErrorReadingFileMessage(file.GetFullPathName()) << SystemReason(errorNumber), location, true, false)
{
}
} // namespace exceptions
} // namespace kel
