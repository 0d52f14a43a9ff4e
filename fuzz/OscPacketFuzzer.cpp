// Fuzzes the OSC packet reader: any input is either read, and then written and read back to
// the same content, or refused with one of the reader's named errors. Inputs beyond the budget
// of address words are skipped (fuzz_check::AddressWordBudget).

#include "AddressWordBudget.h"
#include "OscPacketCheck.h"

#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused packet raises an exception, and every exception logs itself.
    kel::ConsoleLog::type = 3;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_check::AddressWordBudget::Applies())
    {
        std::vector<std::string> words;
        fuzz_check::AddPacketAddressWords(reinterpret_cast<const char*>(data), size, words);
        if (!fuzz_check::AddressWordBudget::Admits(words))
            return -1;
    }
    const std::string violation = osc_check::CheckPacket(reinterpret_cast<const char*>(data), size);
    if (!violation.empty())
    {
        std::fprintf(stderr, "OSC packet property violated: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
