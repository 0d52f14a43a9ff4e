#include "MaxMspHostFixture.h"

namespace
{
t_class* unitClass = nullptr;

void* unitNew(t_symbol* name, long argc, t_atom* argv)
{
    (void)name;
    auto* x = static_cast<t_object*>(object_alloc(unitClass));
    if (x == nullptr)
        return nullptr;
    // The checks run in this order so that the first atom is read as a symbol only when it exists
    // and is one. Symbols are interned, so comparing pointers is enough.
    const bool withDump = !(argc >= 1 && argv[0].a_type == A_SYM && atom_getsym(argv) == gensym("nodump"));
    if (withDump)
        object_obex_store(x, gensym("dumpout"), static_cast<t_object*>(outlet_new(x, nullptr)));
    return x;
}

void unitFree(t_object* x)
{
    (void)x;
}
} // namespace

void MaxMspHostFixture::SetUp()
{
    host = std::make_unique<maxsim::Host>();
    unitClass = class_new("maxmsp.unit", reinterpret_cast<method>(&unitNew), reinterpret_cast<method>(&unitFree),
                          static_cast<long>(sizeof(t_object)), nullptr, A_GIMME, 0);
    class_register(gensym("box"), unitClass);
}

void MaxMspHostFixture::TearDown()
{
    host.reset();
    unitClass = nullptr;
}

t_object* MaxMspHostFixture::makeBox(const std::string& arguments)
{
    t_object* box = host->CreateBox("maxmsp.unit " + arguments);
    EXPECT_NE(box, nullptr);
    return box;
}

std::vector<std::string> MaxMspHostFixture::consoleTexts(uint64_t after) const
{
    std::vector<std::string> texts;
    for (const maxsim::ConsoleLine& line : host->GetConsole(after))
        texts.push_back(line.text);
    return texts;
}

std::vector<std::string> MaxMspHostFixture::consoleTexts(maxsim::ConsoleKind kind, uint64_t after) const
{
    std::vector<std::string> texts;
    for (const maxsim::ConsoleLine& line : host->GetConsole(after))
        if (line.kind == kind)
            texts.push_back(line.text);
    return texts;
}
