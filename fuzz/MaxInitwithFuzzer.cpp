// Fuzzes the reading of the "initwith" attribute's text (maxmsp::ReadInitwithText): the input, up
// to its first 0 byte as a Max symbol holds it, is cut at its commas and read line by line. It is
// either read, at most one message per piece, or refused with the line reader's or the address
// parser's errors; nothing else. The large mode reads the input repeated (fuzz_check::Enlarged).

#include "AddressWordBudget.h"
#include "FuzzCheck.h"

#include "MspGenericMethods.h"
#include "common/KelConsoleLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kel::ConsoleLog::type = 3;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz_check::Enlarged(data, size);
    text.resize(std::min(text.size(), text.find('\0')));
    if (fuzz_check::AddressWordBudget::Applies())
    {
        std::vector<std::string> words;
        fuzz_check::AddTextAddressWords(text, words);
        if (!fuzz_check::AddressWordBudget::Admits(words))
            return -1;
    }
    try
    {
        const kel::OscBundle bundle = maxmsp::ReadInitwithText(kel::String(text));
        size_t pieces = 1;
        for (char c : text)
            pieces += c == ',';
        if (bundle.GetNumElements() > pieces)
            fuzz_check::Violated("initwith", "more messages than comma-separated pieces");
    }
    catch (const kel::Exception& e)
    {
        if (!fuzz_check::IsTextLineError(e.what()))
            fuzz_check::Violated("initwith", std::string("unexpected error: ") + e.what());
    }
    return 0;
}
