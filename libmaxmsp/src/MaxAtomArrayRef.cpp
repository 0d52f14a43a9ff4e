#include "MaxAtomArrayRef.h"

#include <cstring>

namespace maxmsp
{
AtomArrayRef::AtomArrayRef(long argc, const t_atom* argv)
{
    if (argv == nullptr || argc < 1)
        return;
    GetItems().reserve(static_cast<size_t>(argc));
    for (long i = 0; i < argc; ++i)
        PushBack(AtomRef(argv + i));
}

kel::String AtomArrayRef::ToString() const
{
    kel::String text;
    for (const AtomRef& atom : *this)
    {
        text << atom.ToString();
        text.Append(' ');
    }
    text.RemoveTrailingSpaces();
    return text;
}

bool AtomArrayRef::CheckAtomsFormat(const char* pattern, bool exact) const noexcept
{
    const unsigned long length = pattern != nullptr ? std::strlen(pattern) : 0;
    if (exact ? Size() != length : Size() < length)
        return false;
    for (unsigned long i = 0; i < length; ++i)
    {
        const t_atom* atom = (*this)[i].Get();
        const short type = atom->a_type;
        switch (pattern[i])
        {
        case 'b':
        {
            if (type != A_LONG && type != A_FLOAT)
                return false;
            const double value = type == A_LONG ? static_cast<double>(atom_getlong(atom)) : atom_getfloat(atom);
            if (value != 0.0 && value != 1.0)
                return false;
            break;
        }
        case 'f':
            if (type != A_FLOAT)
                return false;
            break;
        case 'i':
        case 'l':
            if (type != A_LONG)
                return false;
            break;
        case 'n':
            if (type != A_LONG && type != A_FLOAT)
                return false;
            break;
        case 's':
            if (type != A_SYM)
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}
} // namespace maxmsp
