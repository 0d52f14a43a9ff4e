#include "utils/KelSystemCommand.h"

#include "utils/KelScopedLock.h"

#include <cstdio>
#include <exception>

namespace kel
{
CriticalSection SystemCommand::rwLock;

String SystemCommand::Execute(const String& command)
{
    const ScopedLock lock(rwLock);

    std::FILE* pipe = popen(command.GetChars(), "r");
    if (pipe == nullptr)
        return String("ERROR");

    String output;
    try
    {
        char chunk[4096];
        while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr)
            output << chunk;
        // A read that failed before the end leaves an output that cannot be trusted.
        if (std::ferror(pipe) != 0)
            output.Clear();
    }
    catch (const std::exception&)
    {
        output.Clear();
    }
    pclose(pipe);
    return output;
}
} // namespace kel
