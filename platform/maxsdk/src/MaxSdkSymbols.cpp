// Symbols: one pointer per text for the life of the process, made under a reader/writer lock.

#include "MaxSimState.h"

#include <algorithm>
#include <cstring>
#include <shared_mutex>
#include <unordered_map>

namespace
{
struct SymbolTable
{
    std::shared_mutex lock;
    std::unordered_map<std::string, t_symbol*> symbols;
};

SymbolTable& table()
{
    static SymbolTable* instance = new SymbolTable; // never destroyed: symbols outlive everything
    return *instance;
}
} // namespace

extern "C" {

t_symbol* gensym(const char* text)
{
    if (text == nullptr)
        text = "";
    SymbolTable& t = table();
    {
        std::shared_lock<std::shared_mutex> reading(t.lock);
        const auto found = t.symbols.find(text);
        if (found != t.symbols.end())
            return found->second;
    }
    std::unique_lock<std::shared_mutex> writing(t.lock);
    auto& slot = t.symbols[text];
    if (slot == nullptr)
    {
        const size_t length = std::strlen(text);
        char* name = new char[length + 1];
        std::memcpy(name, text, length + 1);
        slot = new t_symbol{name};
    }
    return slot;
}

void common_symbols_init(void)
{
    static const char* const common[] = {"", "anything", "attr_modified", "bang", "dsp", "dsp64", "dumpout", "float",
                                         "FullPacket", "getname", "int", "list", "long", "none", "signal", "symbol"};
    for (const char* text : common)
        gensym(text);
}

void symbolarray_sort(long count, t_symbol** symbols)
{
    if (symbols == nullptr || count <= 1)
        return;
    std::sort(symbols, symbols + count, [](const t_symbol* a, const t_symbol* b) {
        return std::strcmp(a->s_name, b->s_name) < 0;
    });
}

short maxversion(void)
{
    const maxsim::HostState* state = maxsim::CurrentState();
    return state != nullptr ? state->settings.maxVersion : 0;
}
}
