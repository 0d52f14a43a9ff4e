#pragma once

#include "text/KelString.h"

namespace kel
{
/** Readable forms of mangled symbol names. */
class Demangling
{
public:
    /** The demangled name, or the input unchanged when it does not demangle. */
    static String Demangle(const String& symbol);
};
} // namespace kel
