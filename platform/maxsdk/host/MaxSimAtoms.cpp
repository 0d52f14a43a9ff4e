// Owned atoms, Max message text and the texts of captured messages.

#include "MaxSimHost.h"
#include "MaxSimOscText.h"

#include <charconv>
#include <stdexcept>

namespace maxsim
{
const char* ThreadRoleName(ThreadRole role)
{
    static const char* const names[] = {"main", "scheduler", "audio", "other"};
    return names[static_cast<int>(role)];
}

const char* ConsoleKindName(ConsoleKind kind)
{
    static const char* const names[] = {"post", "warning", "error", "bug"};
    return names[static_cast<int>(kind)];
}

Atom Atom::Long(t_atom_long value)
{
    Atom atom;
    atom.type = A_LONG;
    atom.l = value;
    return atom;
}

Atom Atom::Float(double value)
{
    Atom atom;
    atom.type = A_FLOAT;
    atom.f = value;
    return atom;
}

Atom Atom::Symbol(const std::string& text)
{
    Atom atom;
    atom.type = A_SYM;
    atom.s = text;
    return atom;
}

Atom Atom::Of(const t_atom& source)
{
    Atom atom;
    atom.type = source.a_type;
    switch (source.a_type)
    {
    case A_LONG:
    case A_DOLLAR:
        atom.l = source.a_w.w_long;
        break;
    case A_FLOAT:
        atom.f = source.a_w.w_float;
        break;
    case A_SYM:
    case A_DOLLSYM:
        atom.s = source.a_w.w_sym != nullptr ? source.a_w.w_sym->s_name : "";
        break;
    case A_OBJ:
        atom.object = source.a_w.w_obj;
        break;
    default:
        break;
    }
    return atom;
}

std::vector<Atom> Atom::Of(long count, const t_atom* atoms)
{
    std::vector<Atom> result;
    for (long i = 0; i < count && atoms != nullptr; ++i)
        result.push_back(Of(atoms[i]));
    return result;
}

t_atom Atom::ToAtom() const
{
    t_atom atom{};
    atom.a_type = type;
    switch (type)
    {
    case A_LONG:
    case A_DOLLAR:
        atom.a_w.w_long = l;
        break;
    case A_FLOAT:
        atom.a_w.w_float = f;
        break;
    case A_SYM:
    case A_DOLLSYM:
        atom.a_w.w_sym = gensym(s.c_str());
        break;
    case A_OBJ:
        atom.a_w.w_obj = static_cast<t_object*>(object);
        break;
    default:
        atom.a_w.w_long = 0;
        break;
    }
    return atom;
}

std::string Atom::ToText() const
{
    switch (type)
    {
    case A_LONG:
        return std::to_string(l);
    case A_FLOAT:
        return FloatToText(f);
    case A_SYM:
    case A_DOLLSYM:
        return s;
    case A_SEMI:
        return ";";
    case A_COMMA:
        return ",";
    case A_DOLLAR:
        return "$" + std::to_string(l);
    case A_OBJ:
        return "<object>";
    default:
        return "";
    }
}

bool Atom::operator==(const Atom& other) const
{
    if (type != other.type)
        return false;
    switch (type)
    {
    case A_LONG:
    case A_DOLLAR:
        return l == other.l;
    case A_FLOAT:
        return f == other.f;
    case A_SYM:
    case A_DOLLSYM:
        return s == other.s;
    case A_OBJ:
        return object == other.object;
    default:
        return true;
    }
}

std::vector<t_atom> ToAtoms(const std::vector<Atom>& atoms)
{
    std::vector<t_atom> result;
    result.reserve(atoms.size());
    for (const Atom& atom : atoms)
        result.push_back(atom.ToAtom());
    return result;
}

std::string AtomsToText(const std::vector<Atom>& atoms)
{
    std::string text;
    for (const Atom& atom : atoms)
    {
        if (!text.empty())
            text += ' ';
        text += atom.ToText();
    }
    return text;
}

namespace
{
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/** A word that reads as a number: optional sign, then a digit, or '.' and a digit. */
bool looksNumeric(const std::string& word)
{
    size_t i = 0;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        ++i;
    if (i < word.size() && isDigit(word[i]))
        return true;
    return i + 1 < word.size() && word[i] == '.' && isDigit(word[i + 1]);
}

Atom wordToAtom(const std::string& word)
{
    if (looksNumeric(word))
    {
        const char* begin = word.c_str() + (word[0] == '+' ? 1 : 0);
        const char* end = word.c_str() + word.size();
        long long integer = 0;
        auto parsed = std::from_chars(begin, end, integer);
        if (parsed.ec == std::errc() && parsed.ptr == end)
            return Atom::Long(integer);
        double value = 0.0;
        auto parsedFloat = std::from_chars(begin, end, value);
        if (parsedFloat.ec == std::errc() && parsedFloat.ptr == end)
            return Atom::Float(value);
    }
    if (word.size() >= 2 && word[0] == '$' && isDigit(word[1]))
    {
        size_t i = 1;
        while (i < word.size() && isDigit(word[i]))
            ++i;
        if (i == word.size() && i <= 10)
        {
            Atom atom;
            atom.type = A_DOLLAR;
            atom.l = std::stoll(word.substr(1));
            return atom;
        }
        Atom atom = Atom::Symbol(word);
        atom.type = A_DOLLSYM;
        return atom;
    }
    return Atom::Symbol(word);
}
} // namespace

std::vector<Atom> ParseAtoms(const std::string& text)
{
    std::vector<Atom> atoms;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ++i;
            continue;
        }
        if (c == ',' || c == ';')
        {
            Atom atom;
            atom.type = c == ',' ? A_COMMA : A_SEMI;
            atoms.push_back(atom);
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        bool escaped = false;
        while (i < text.size())
        {
            const char d = text[i];
            if (d == '\\' && i + 1 < text.size())
            {
                word += text[i + 1];
                escaped = true;
                i += 2;
                continue;
            }
            if (d == '"')
            {
                quoted = true;
                ++i;
                while (i < text.size() && text[i] != '"')
                {
                    if (text[i] == '\\' && i + 1 < text.size())
                        ++i;
                    word += text[i++];
                }
                ++i; // closing quote (or the end)
                continue;
            }
            if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == ',' || d == ';')
                break;
            word += d;
            ++i;
        }
        atoms.push_back(quoted || escaped ? Atom::Symbol(word) : wordToAtom(word));
    }
    return atoms;
}

std::string OutletMessage::ToText() const
{
    if (!hasPacket)
    {
        const std::string arguments = AtomsToText(atoms);
        return arguments.empty() ? selector : selector + " " + arguments;
    }
    std::string text = "FullPacket";
    try
    {
        for (const std::string& line : OscPacketToText(packet.data(), packet.size()))
            text += "\n  " + line;
    }
    catch (const std::exception& e)
    {
        text += " <unreadable packet: " + std::string(e.what()) + ">";
    }
    return text;
}
} // namespace maxsim
