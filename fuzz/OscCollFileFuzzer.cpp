// Fuzzes the OSC coll file reader (kel::OscHelper::CreateFromCollFile): the input is the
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
    path = fuzz_check::PrepareFileReader("input.coll");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_check::CheckFileReader("OSC coll file", path, data, size,
                                [](const kel::File& file) { return kel::OscHelper::CreateFromCollFile(file); });
}
