#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"

namespace maxmsp
{
/** An owned copy of one Max atom (its type word and value), as outgoing messages hold them. */
class Atom
{
public:
    /** An atom of no type. */
    Atom() noexcept { atom.a_type = A_NOTHING; atom.a_w.w_long = 0; }
    explicit Atom(const t_atom& other) noexcept : atom(other) {}
    /** A symbol atom of the text with every '\' replaced by '/'. */
    explicit Atom(const kel::String& text);

    static Atom Long(t_atom_long value) noexcept;
    static Atom Float(double value) noexcept;
    /** A symbol atom of the text as it is. */
    static Atom Symbol(const kel::String& text);

    short GetType() const noexcept { return atom.a_type; }
    const t_atom& Get() const noexcept { return atom; }
    t_atom& Get() noexcept { return atom; }

private:
    t_atom atom;
};

static_assert(sizeof(Atom) == sizeof(t_atom), "a vector of atoms is handed to Max as an array of t_atom");
} // namespace maxmsp
