// Fuzzes the reading of the "initwith" attribute's text (maxmsp::ReadInitwithText): the input, up
// to its first 0 byte as a Max symbol holds it, is cut at its commas and read line by line. It is
// either read, at most one message per piece, or refused with the line reader's or the address
// parser's errors; nothing else. Then a box of the object is made with the text as its
// "initwith" attribute, which it replays at its creation (fuzz_check::FuzzedObject; a box
// made per input, with its first sweep: a few inputs a second); one of the mutations scales its
// numbers (fuzz_check::NumberScaling). The large mode judges the growth of the reader's cost with
// the text repeated (fuzz_check::GrowthCheck).

#include "AddressWordBudget.h"
#include "FuzzCheck.h"
#include "FuzzedObject.h"
#include "NumberScaling.h"

#include "MspGenericMethods.h"
#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
int check(const std::string& text)
{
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
    if (fuzz_check::FuzzedObject::Applies())
    {
        // One symbol of the box's text: within double quotes, with '"' and '\' escaped.
        std::string attribute = "@initwith \"";
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
                attribute += '\\';
            attribute += c;
        }
        attribute += '"';
        fuzz_check::FuzzedObject::Handle([&](maxsim::Host& host, t_object*) {
            if (t_object* box = host.CreateBox(std::string(fuzz_check::FuzzedObject::className) + " " + attribute))
                host.FreeBox(box);
        });
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_check::FuzzedObject::Start(*argc, *argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text is what precedes the first 0 byte, as a Max symbol holds it.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    return fuzz_check::CheckInput("initwith", text, check);
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    if (!fuzz_check::FuzzedObject::Applies())
        return LLVMFuzzerMutate(data, size, maxSize);
    return fuzz_check::NumberScaling::MutateText(data, size, maxSize, seed);
}
