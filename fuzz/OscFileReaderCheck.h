#pragma once

// The property the OSC text and coll file readers must keep on any file content: the file is read
// into a flat bundle of at most one message per line, or refused with the line reader's or the
// address parser's errors; nothing else, and never a crash. The content goes through a file of
// its own in a fresh folder, as the readers take files; then the object loads the file as a
// preset (a typed "/preset/load", fuzz_check::FuzzedObject).

#include "AddressWordBudget.h"
#include "FuzzCheck.h"
#include "FuzzedObject.h"

#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "files/KelFile.h"
#include "osc/KelOscBundle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_check
{
/** Makes the folder of the file (named "input.<extension>", as the object's preset loads take
    it) and the object (with the fuzzer's arguments), and stops logging every raised error; once,
    at start. */
inline std::string PrepareFileReader(const char* name, int argc, char** argv)
{
    FuzzedObject::Start(argc, argv);
    return FuzzedObject::GetHome() + "/" + name;
}

/** Writes the input into the file at path and reads it with read(kel::File) (in the large mode
    under the GrowthCheck); -1 (the input skipped) beyond the budget of address words, else 0. */
template <typename Read>
int CheckFileReader(const char* reader, const std::string& path, const uint8_t* data, size_t size, Read&& read)
{
    return CheckInput(reader, std::string_view(reinterpret_cast<const char*>(data), size), [&](const std::string& content) {
        if (AddressWordBudget::Applies())
        {
            std::vector<std::string> words;
            AddTextAddressWords(content, words);
            if (!AddressWordBudget::Admits(words))
                return -1;
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size()
            || std::fclose(file) != 0)
            Violated(reader, "the input could not be written to " + path);

        size_t lines = 1;
        for (const char c : content)
            lines += c == '\n' || c == '\r';
        try
        {
            const kel::OscBundle bundle = read(kel::File(kel::String(path)));
            if (bundle.GetNumElements() > lines)
                Violated(reader, "more messages than lines");
            for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
                if (bundle[i].GetMessage() == nullptr)
                    Violated(reader, "an element that is not a message");
        }
        catch (const kel::Exception& e)
        {
            if (!IsTextLineError(e.what()))
                Violated(reader, std::string("unexpected error: ") + e.what());
        }
        if (FuzzedObject::Applies())
            FuzzedObject::Handle([&](maxsim::Host& host, t_object* box) {
                host.Send(box, "/preset/load", {maxsim::Atom::Symbol(path)});
            });
        return 0;
    });
}
} // namespace fuzz_check
