#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"

namespace maxmsp
{
/** A non-owning reference to one Max atom of an incoming message. */
class AtomRef
{
public:
    explicit AtomRef(const t_atom* atom) noexcept : atom(atom) {}

    const t_atom* Get() const noexcept { return atom; }
    short GetType() const noexcept { return atom->a_type; }

    /** A symbol's text, a float with six significant digits, a long in decimal; any other
        atom gives the empty text. */
    kel::String ToString() const;

private:
    const t_atom* atom;
};
} // namespace maxmsp
