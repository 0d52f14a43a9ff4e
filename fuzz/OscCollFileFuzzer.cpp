// Fuzzes the OSC coll file reader (kel::OscHelper::CreateFromCollFile): the input is the
// file's content, which the object then loads as a preset (fuzz_check::CheckFileReader); one of
// the mutations scales its numbers (fuzz_check::NumberScaling).

#include "NumberScaling.h"
#include "OscFileReaderCheck.h"

#include "osc/KelOscHelper.h"

#include <string>

namespace
{
std::string path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    path = fuzz_check::PrepareFileReader("input.coll", *argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_check::CheckFileReader("OSC coll file", path, data, size,
                                [](const kel::File& file) { return kel::OscHelper::CreateFromCollFile(file); });
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (!fuzz_check::FuzzedObject::Applies())
        return LLVMFuzzerMutate(data, size, maxSize);
    return fuzz_check::NumberScaling::MutateText(data, size, maxSize, seed);
}
