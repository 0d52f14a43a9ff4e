// Fuzzes the making of OSC messages from Max messages (selector and atoms): the input is read
// as a selector text and a list of atoms of every type. The message is either made, with the
// selector as its address and one argument of the right kind per atom, or refused with one of
// the binding's texts or the address parser's; nothing else.

#include "MaxOscInput.h"
#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void violated(const std::string& what)
{
    std::fprintf(stderr, "Atoms2OscMessage property violated: %s\n", what.c_str());
    std::abort();
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool isNamedError(const std::string& text)
{
    return startsWith(text, "malformed OSC address (missing initial '/') : ") || startsWith(text, "OSC format error: ")
           || startsWith(text, "unexpected atom type (A_SEMI) in \"")
           || startsWith(text, "unexpected atom type (A_COMMA) in \"")
           || startsWith(text, "unexpected atom type (A_DOLLAR) in \"")
           || startsWith(text, "unexpected atom type (A_DOLLSYM) in \"")
           || startsWith(text, "unexpected atom type in \"");
}

/** Reads the input: a selector up to the first 0 byte, then atoms, each a type byte and the
    bytes of its value (8 for numbers, a 0-terminated text for symbols). */
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    bool AtEnd() const { return position >= size; }
    std::string Text()
    {
        std::string text;
        while (position < size && data[position] != 0)
            text.push_back(static_cast<char>(data[position++]));
        ++position;
        return text;
    }
    uint64_t Word()
    {
        uint64_t word = 0;
        for (int i = 0; i < 8 && position < size; ++i)
            word = word << 8 | data[position++];
        return word;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kel::ConsoleLog::type = 3;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input{data, size};
    t_symbol* selector = gensym(input.Text().c_str());
    std::vector<t_atom> atoms;
    std::vector<char> expected; // the type tag each atom must give
    while (!input.AtEnd() && atoms.size() < 64)
    {
        t_atom atom;
        const short types[] = {A_LONG, A_FLOAT, A_SYM, A_OBJ, A_SEMI, A_COMMA, A_DOLLAR, A_DOLLSYM, A_NOTHING};
        const short type = types[data[input.position++] % (sizeof(types) / sizeof(types[0]))];
        switch (type)
        {
        case A_LONG:
            atom_setlong(&atom, static_cast<t_atom_long>(input.Word()));
            expected.push_back('h');
            break;
        case A_FLOAT:
        {
            const uint64_t bits = input.Word();
            double value;
            std::memcpy(&value, &bits, sizeof(value));
            atom_setfloat(&atom, value);
            expected.push_back('f');
            break;
        }
        case A_SYM:
            atom_setsym(&atom, gensym(input.Text().c_str()));
            expected.push_back('s');
            break;
        case A_DOLLSYM:
            atom_setsym(&atom, gensym(input.Text().c_str()));
            atom.a_type = A_DOLLSYM;
            expected.push_back('?');
            break;
        case A_OBJ:
            // An object atom is read through atom_getsym: no symbol, an empty text.
            atom.a_type = A_OBJ;
            atom.a_w.w_obj = nullptr;
            expected.push_back('s');
            break;
        default:
            atom.a_type = type;
            atom.a_w.w_long = static_cast<t_atom_long>(input.Word());
            expected.push_back('?');
            break;
        }
        atoms.push_back(atom);
    }

    try
    {
        const kel::OscMessage message =
            maxmsp::Atoms2OscMessage(nullptr, selector, static_cast<long>(atoms.size()), atoms.data());
        // The address parser drops a trailing '/'.
        std::string address = message.GetPattern().GetText().GetStdString();
        std::string text = selector->s_name;
        while (!text.empty() && text.back() == '/')
            text.pop_back();
        while (!address.empty() && address.back() == '/')
            address.pop_back();
        if (address != text)
            violated("the address is not the selector");
        if (message.GetNumArguments() != atoms.size())
            violated("not one argument per atom");
        for (size_t i = 0; i < atoms.size(); ++i)
            if (message.GetArgument(static_cast<unsigned long>(i)).GetTypeTag() != expected[i])
                violated("an argument of the wrong kind");
    }
    catch (const kel::Exception& e)
    {
        if (!isNamedError(e.what()))
            violated(std::string("unexpected error: ") + e.what());
    }
    if (!maxmsp::getGlobalCriticalSection().TryLock())
        violated("the process-wide lock is still held");
    maxmsp::getGlobalCriticalSection().Unlock();
    return 0;
}
