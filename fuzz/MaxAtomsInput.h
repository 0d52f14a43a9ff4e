#pragma once

// Max messages read from fuzz input: texts (selectors, dictionary keys, symbols) and atoms of every
// type. Every text goes through gensym, whose symbols stay for the life of the process, and every
// address word into the string pool, which only grows: so texts are made of at most three pieces
// from a fixed list, a bounded set of texts (about 270,000), however long the run.

#include "MaxSdk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace max_fuzz
{
/** The beginnings of the errors of making an OSC message from Max atoms. */
inline bool IsAtomsError(const std::string& text)
{
    static const char* const prefixes[] = {
        "malformed OSC address (missing initial '/') : ", "OSC format error: ",
        "unexpected atom type (A_SEMI) in \"",           "unexpected atom type (A_COMMA) in \"",
        "unexpected atom type (A_DOLLAR) in \"",         "unexpected atom type (A_DOLLSYM) in \"",
        "unexpected atom type in \""};
    for (const char* prefix : prefixes)
        if (text.rfind(prefix, 0) == 0)
            return true;
    return false;
}

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    bool AtEnd() const { return position >= size; }
    uint8_t Byte() { return position < size ? data[position++] : 0; }
    uint64_t Word()
    {
        uint64_t word = 0;
        for (int i = 0; i < 8 && position < size; ++i)
            word = word << 8 | data[position++];
        return word;
    }
    /** A count byte (0 to 3 pieces), then one byte per piece. */
    std::string Text()
    {
        static const char* const pieces[] = {
            "/", "//", "a", "B", "0", "1", "-", "+", ".", "e", "*", "?", "[", "]", "{", "}", ",", "!", "^", "#", " ",
            "\t", "\n", "\r", "\x01", "\x1b", "\x7f", "\x80", "\xc3\xa9", "\xff", "\"", "'", "\\", "$", "$1", ";", ":",
            "~", "%s", "@", "_", "/sweep", "/order", "/snapshot", "/preset", "/load", "/dsp", "/1", "/0", "/-1", "/*",
            "/[a-c]", "/{x,y}", "1e500", "-1e39", "nan", "inf", "0x1F", "3.5", "true", "FullPacket", "/[!a-]",
            "/{,}", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
        const size_t numPieces = sizeof(pieces) / sizeof(pieces[0]);
        std::string text;
        for (int count = Byte() % 4; count > 0; --count)
            text += pieces[Byte() % numPieces];
        return text;
    }

    /** One atom: a type byte and its value (8 bytes for numbers and the other kinds, a text for
        symbols). expected is the OSC type tag the atom must give, '?' when it has none. With
        objects false, no object atom is made. */
    t_atom Atom(char& expected, bool objects)
    {
        static const short types[] = {A_LONG, A_FLOAT, A_SYM, A_OBJ, A_SEMI, A_COMMA, A_DOLLAR, A_DOLLSYM, A_NOTHING};
        short type = types[Byte() % (sizeof(types) / sizeof(types[0]))];
        if (type == A_OBJ && !objects)
            type = A_SYM;
        t_atom atom;
        switch (type)
        {
        case A_LONG:
            atom_setlong(&atom, static_cast<t_atom_long>(Word()));
            expected = 'h';
            break;
        case A_FLOAT:
        {
            const uint64_t bits = Word();
            double value;
            std::memcpy(&value, &bits, sizeof(value));
            atom_setfloat(&atom, value);
            expected = 'f';
            break;
        }
        case A_SYM:
            atom_setsym(&atom, gensym(Text().c_str()));
            expected = 's';
            break;
        case A_DOLLSYM:
            atom_setsym(&atom, gensym(Text().c_str()));
            atom.a_type = A_DOLLSYM;
            expected = '?';
            break;
        case A_OBJ:
            // An object atom is read through atom_getsym: no symbol, an empty text.
            atom.a_type = A_OBJ;
            atom.a_w.w_obj = nullptr;
            expected = 's';
            break;
        default:
            atom.a_type = type;
            atom.a_w.w_long = static_cast<t_atom_long>(Word());
            expected = '?';
            break;
        }
        return atom;
    }
};

/** The text with its trailing '/' removed: the address parser drops them. */
inline std::string WithoutTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}
} // namespace max_fuzz
