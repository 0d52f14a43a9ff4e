// Fuzzes the OSC text file reader (kel::OscHelper::CreateFromTextFile): the input is the
// file's content.

#include "OscFileReaderCheck.h"

#include "osc/KelOscHelper.h"

#include <string>

namespace
{
std::string path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    path = fuzz_check::PrepareFileReader("input.text");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_check::CheckFileReader("OSC text file", path, data, size,
                                [](const kel::File& file) { return kel::OscHelper::CreateFromTextFile(file); });
}
