#pragma once

#include "common/KelException.h"

namespace kel
{
class File;

namespace exceptions
{
/** Anything that is not a standard exception: "Unknown exception". */
class Unknown : public Exception
{
public:
    explicit Unknown(const SourceLineInfo& location) noexcept;
    ~Unknown() override;
};

/** "Could not find file " + the quoted path. */
class NoSuchFile : public Exception
{
public:
    NoSuchFile(const File& file, const SourceLineInfo& location) noexcept;
    NoSuchFile(const String& path, const SourceLineInfo& location) noexcept;
    ~NoSuchFile() override;
};

/** "Could not open file " + the quoted path + ". Unsupported format?", followed by " (" + the
    system's reason + ")" when built with an error number. */
class UnsupportedFile : public Exception
{
public:
    UnsupportedFile(const File& file, const SourceLineInfo& location) noexcept;
    UnsupportedFile(const String& path, const SourceLineInfo& location) noexcept;
    UnsupportedFile(const File& file, int errorNumber, const SourceLineInfo& location) noexcept;
    ~UnsupportedFile() override;
};

/** "Error writing file " + the quoted path, followed by " (" + the system's reason + ")" when
    built with an error number. */
class ErrorWritingFile : public Exception
{
public:
    ErrorWritingFile(const File& file, const SourceLineInfo& location) noexcept;
    ErrorWritingFile(const String& path, const SourceLineInfo& location) noexcept;
    ErrorWritingFile(const File& file, int errorNumber, const SourceLineInfo& location) noexcept;
    ~ErrorWritingFile() override;
};

/** "Error reading file " + the quoted path, followed by " (" + the system's reason + ")" when
    built with an error number. */
class ErrorReadingFile : public Exception
{
public:
    ErrorReadingFile(const String& path, const SourceLineInfo& location) noexcept;
    ErrorReadingFile(const File& file, int errorNumber, const SourceLineInfo& location) noexcept;
    ~ErrorReadingFile() override;
};

/** A failure reported to the user as a warning rather than an error. */
class ExceptionalWarning : public Exception
{
public:
    ExceptionalWarning(const String& message, const SourceLineInfo& location) noexcept;
    ~ExceptionalWarning() override;
};

/** The messages of the file exceptions. */
String NoSuchFileMessage(const String& path);
String UnsupportedFileMessage(const String& path);
String ErrorWritingFileMessage(const String& path);
String ErrorReadingFileMessage(const String& path);
/** " (" + the system's text for the error number (strerror) + ")". */
String SystemReason(int errorNumber);
} // namespace exceptions
} // namespace kel
