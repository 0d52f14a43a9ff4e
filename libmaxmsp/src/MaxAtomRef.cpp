#include "MaxAtomRef.h"

namespace maxmsp
{
kel::String AtomRef::ToString() const
{
    switch (atom->a_type)
    {
    case A_SYM:
    {
        const t_symbol* symbol = atom_getsym(atom);
        return symbol != nullptr ? kel::String(symbol->s_name) : kel::String();
    }
    case A_FLOAT:
        return kel::String(static_cast<float>(atom_getfloat(atom)));
    case A_LONG:
        return kel::String(static_cast<long long>(atom_getlong(atom)));
    default:
        return kel::String();
    }
}
} // namespace maxmsp
