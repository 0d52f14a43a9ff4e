// Fuzzes the OSC packet reader: any input is either read, and then written and read back to
// the same content, or refused with one of the reader's named errors.

#include "OscPacketCheck.h"

#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused packet raises an exception, and every exception logs itself.
    kel::ConsoleLog::type = 3;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string violation = osc_check::CheckPacket(reinterpret_cast<const char*>(data), size);
    if (!violation.empty())
    {
        std::fprintf(stderr, "OSC packet property violated: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
