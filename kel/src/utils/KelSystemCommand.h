#pragma once

#include "text/KelString.h"
#include "utils/KelCriticalSection.h"

namespace kel
{
/** Runs a command of the library's own through the shell and returns what it printed. */
class SystemCommand
{
public:
    /**
        The whole standard output of the command (line ends included), "ERROR" when it cannot
        be started, the empty text when reading it fails. Commands run one at a time.
        Never pass a text built from outside input: the shell interprets it.
    */
    static String Execute(const String& command);

private:
    static CriticalSection rwLock;
};
} // namespace kel
