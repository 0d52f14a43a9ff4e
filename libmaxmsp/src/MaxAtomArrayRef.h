#pragma once

#include "MaxAtomRef.h"
#include "MaxSdk.h"
#include "containers/KelVector.h"
#include "text/KelString.h"

namespace maxmsp
{
/** The atoms of an incoming message, one reference each, in order; the atoms are not copied
    and must outlive it. */
class AtomArrayRef : public kel::Vector<AtomRef>
{
public:
    AtomArrayRef() = default;
    /** A null array or a count below 1 gives no atom. */
    AtomArrayRef(long argc, const t_atom* argv);

    /** Each atom's text followed by one blank, trailing blanks removed. */
    kel::String ToString() const;

    /**
        True when the atoms fit the pattern, one letter per atom: 'b' a long or float equal to
        0 or 1, 'f' a float, 'i' and 'l' a long, 'n' a long or a float, 's' a symbol; any other
        letter fails. With exact the count must equal the pattern's length, otherwise it must be
        at least that (extra atoms are not examined).
    */
    bool CheckAtomsFormat(const char* pattern, bool exact) const noexcept;
};
} // namespace maxmsp
