#pragma once

#include <dlfcn.h>

#include <cstdlib>

namespace kel_test
{
/** The definition of a C library function that comes after the test program's own, which
    stands in front of it; the program ends when there is none. */
template <typename Function>
Function NextSymbol(const char* name)
{
    auto f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (f == nullptr)
        std::abort();
    return f;
}
} // namespace kel_test
