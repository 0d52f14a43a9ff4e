#include "utils/KelDemangling.h"

#include <cstdlib>
#include <cxxabi.h>

namespace kel
{
String Demangling::Demangle(const String& symbol)
{
    try
    {
        int status = -1;
        // The demangler allocates its own result: no caller-owned buffer.
        char* demangled = abi::__cxa_demangle(symbol.GetChars(), nullptr, nullptr, &status);
        if (status == 0 && demangled != nullptr)
        {
            String result(demangled);
            std::free(demangled);
            return result;
        }
        std::free(demangled);
    }
    catch (...)
    {
    }
    return symbol;
}
} // namespace kel
