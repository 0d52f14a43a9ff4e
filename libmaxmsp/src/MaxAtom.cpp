#include "MaxAtom.h"

namespace maxmsp
{
Atom::Atom(const kel::String& text) : Atom(Symbol(text.Replacing('\\', '/')))
{
}

Atom Atom::Long(t_atom_long value) noexcept
{
    Atom result;
    atom_setlong(&result.atom, value);
    return result;
}

Atom Atom::Float(double value) noexcept
{
    Atom result;
    atom_setfloat(&result.atom, value);
    return result;
}

Atom Atom::Symbol(const kel::String& text)
{
    Atom result;
    atom_setsym(&result.atom, gensym(text.GetChars()));
    return result;
}
} // namespace maxmsp
