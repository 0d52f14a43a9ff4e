#pragma once

#include "files/KelFile.h"
#include "text/KelString.h"

namespace kel
{
/** Finds a file by name in the host's search path; the host gives one to each OSC interface. */
class FilePathSearcher
{
public:
    virtual ~FilePathSearcher() = default;
    virtual File SearchInPath(const String& name) = 0;
};
} // namespace kel
