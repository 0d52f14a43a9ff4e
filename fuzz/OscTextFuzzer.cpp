// Fuzzes the OSC text-line readers: the whole input read as one line, and its lines (cut at line
// feeds) read into a bundle. Either is read, one message per line that holds more than white
// space, or refused with the line reader's or the address parser's errors; nothing else. The
// large mode judges the growth of its cost with the input repeated (fuzz_check::GrowthCheck);
// inputs beyond the budget of address words are skipped (fuzz_check::AddressWordBudget).

#include "AddressWordBudget.h"
#include "FuzzCheck.h"

#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "osc/KelOscHelper.h"
#include "osc/KelOscMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
void checkRefusal(const kel::Exception& e)
{
    if (!fuzz_check::IsTextLineError(e.what()))
        fuzz_check::Violated("OSC text", std::string("unexpected error: ") + e.what());
}

int check(const std::string& input)
{
    const size_t size = input.size();
    if (fuzz_check::AddressWordBudget::Applies())
    {
        std::vector<std::string> words;
        fuzz_check::AddTextAddressWords(input, words);
        if (!fuzz_check::AddressWordBudget::Admits(words))
            return -1;
    }
    try
    {
        kel::OscMessage::CreateFromText(kel::String(input));
    }
    catch (const kel::Exception& e)
    {
        checkRefusal(e);
    }

    kel::StringArray lines;
    for (size_t start = 0; start <= size;)
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = size;
        lines.PushBack(kel::String(input.substr(start, end - start)));
        start = end + 1;
    }
    try
    {
        const kel::OscBundle bundle = kel::OscHelper::CreateFromText(lines);
        if (bundle.GetNumElements() > lines.Size())
            fuzz_check::Violated("OSC text", "more messages than lines");
    }
    catch (const kel::Exception& e)
    {
        checkRefusal(e);
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused line raises an exception, and every exception logs itself.
    kel::ConsoleLog::type = 3;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_check::CheckInput("OSC text", std::string_view(reinterpret_cast<const char*>(data), size), check);
}
