#pragma once

#include "containers/KelSmallVector.h"
#include "containers/KelVector.h"
#include "containers/KelVectorSpan.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscArgument.h"
#include "text/KelString.h"

#include <type_traits>

namespace kel
{
/**
    An OSC message: an address pattern followed by an owned, ordered list of arguments.

    Storage is narrow: a double is stored as a 32-bit float ('f') and an integer that is not
    explicitly 64-bit as a signed 32-bit integer ('i'). Copies are deep. The first arguments are
    held inside the message itself (no allocation for short messages), so a reference to an
    argument is valid until the message changes or moves.
*/
class OscMessage
{
public:
    /** Takes over the pattern; no arguments. */
    OscMessage(OscAddressPattern&& pattern) noexcept;
    OscMessage(const OscAddressPattern& pattern);
    /** One 'f' argument per value. */
    OscMessage(const OscAddressPattern& pattern, const Vector<double>& values);

    OscMessage(const OscMessage& other);
    /** The source is left with the empty pattern and no arguments. */
    OscMessage(OscMessage&& other) noexcept = default;
    OscMessage& operator=(const OscMessage& other);
    OscMessage& operator=(OscMessage&& other) noexcept = default;
    ~OscMessage() = default;

    /**
        Reads one text line: the address pattern, then one argument per blank-separated token
        (a double-quoted run is one token; a line with exactly two apostrophes has both taken as
        double quotes). A token is an 'i' (or an 'h' beyond 32 bits) when it is an integer, a
        boolean for true / false in any case, an 'f' for any other number, a string otherwise
        (unquoted when quoted). A line without a token raises "invalid OSC message ".
    */
    static OscMessage CreateFromText(const String& line);
    /** The same from numBytes bytes of text (a line inside a larger text, read without a copy). */
    static OscMessage CreateFromText(const char* text, unsigned long numBytes);

    //==============================================================================
    const OscAddressPattern& GetPattern() const noexcept { return pattern; }
    unsigned long GetNumArguments() const noexcept { return arguments.Size(); }
    /** No bounds check: index must be below GetNumArguments(). */
    const OscArgument& GetArgument(unsigned long index) const noexcept { return arguments[index]; }

    //==============================================================================
    // Appending one argument; past the arguments held inside, the list grows on the heap (an
    // allocation failure raises "out of memory" and adds nothing).

    void Add(int value);
    /** 'i' holding the value's 32 bits unchanged (4294967295 is stored as -1). */
    void Add(unsigned int value);
    void Add(long long value);
    void Add(float value);
    /** 'f', narrowed. */
    void Add(double value);
    void Add(bool value);
    void Add(String&& text);
    void Add(const String& text);
    /** A C text would silently become a boolean: pass a kel::String. */
    void Add(const char* text) = delete;
    /** A deep copy, whatever its kind. */
    void Add(const OscArgument& argument);
    /** One 'f' per value, narrowed, in order; nothing is added when an allocation fails. */
    void Add(const Vector<double>& values);
    void Add(const VectorSpan<double>& values);
    /** One 'i' per value, in order; nothing is added when an allocation fails. */
    void Add(const Vector<unsigned int>& values);

    //==============================================================================
    /** Every argument as T (a floating type) when all are 'i', 'h', 'f' or 'd'; otherwise empty. */
    template <typename T>
    Vector<T> GetArgumentsAsFloatArray() const;

    /** Every argument when all are 'i' or 'h' ('h' gives its low 32 bits); otherwise empty. */
    Vector<int> GetArgumentsAsIntArray() const;

    /**
        True when the arguments satisfy the format, one letter per argument: 'b' a boolean or
        any number, 'd' a double, 'f' a float, 'i' and 'l' an integer, 'n' any number, 's' a
        text, 'u' an integer >= 0 or a float or double holding a whole number from 0 to
        2^64 - 1. Any other letter fails. With exactCount the number of arguments must equal the
        format's length; otherwise it must be at least that (extra arguments are not examined).
    */
    bool CheckArgumentsFormat(const char* format, bool exactCount) const noexcept;

    //==============================================================================
    /** The pattern's text, then, with arguments, one blank and the arguments' text. */
    String ToString() const;
    /** The arguments' texts separated by single blanks, trailing white space removed. */
    String StringRepresentationWithoutPattern() const;
    /** ToString() as error texts quote it (ErrorText::Quoted), made from the text's first bytes
        only: a long argument is not copied whole. */
    String QuotedForErrors() const;

    //==============================================================================
    /** Without wildcards: the text hashes are equal. With them: the same number of words, each
        matched by the pattern's word at the same place. */
    bool PatternMatches(const OscAddress& address) const;
    /** The text goes through the process-wide address cache first (an invalid address raises
        the address format error). */
    bool PatternMatches(const String& text) const;
    bool PatternMatches(const char* text) const;
    bool PatternStartsWith(const String& text) const;
    bool PatternStartsWith(const char* text) const;
    bool PatternEndsWith(const OscAddress& address) const;

    //==============================================================================
    void TrimFirstPatterns(unsigned int count);
    OscMessage WithFirstPatternsTrimmed(unsigned int count) const;
    /** A copy with the text's words in front of the pattern (the text is tokenised as an
        address of its own, outside the cache; an invalid text raises the format error). */
    OscMessage WithPatternPrepended(const String& text) const;

private:
    friend class OscBundle;
    friend class OscInputStream;

    /** The number of arguments held inside the message. */
    static constexpr unsigned long numArgumentsInside = 3;

    /** Appends the argument, taking it over. */
    OscArgument& addArgument(OscArgument&& argument);
    OscArgument& appendNew(char kind);
    template <typename Fill>
    void appendMany(unsigned long count, Fill&& fill);
    /** Room for count arguments in all. */
    void reserveArguments(unsigned long count);

    OscAddressPattern pattern;
    SmallVector<OscArgument, numArgumentsInside> arguments;
};

//==============================================================================
template <typename T>
Vector<T> OscMessage::GetArgumentsAsFloatArray() const
{
    static_assert(std::is_floating_point<T>::value, "the arguments are read as a floating type");
    Vector<T> values;
    for (const OscArgument& argument : arguments)
    {
        const char kind = argument.GetTypeTag();
        if (kind != 'i' && kind != 'h' && kind != 'f' && kind != 'd')
            return Vector<T>();
    }
    values.Reserve(arguments.Size());
    for (const OscArgument& argument : arguments)
        values.PushBack(static_cast<T>(argument.GetDoubleValue()));
    return values;
}
} // namespace kel
