/*
 * Builds, copies, checks, prints and matches an OSC message made of a pattern and its argument
 * list. Single values are appended through addArgument, which grows the list by doubling; whole
 * arrays and copies go through appendMany, which reserves once and rolls back on failure. The
 * readers look at an argument's kind letter before they use its value. Three methods produce the
 * message's text or its leading part and rely on the same joining and trimming rule. Matching
 * works on the pattern alone and ignores the arguments.
 */
#include "osc/KelOscMessage.h"

#include "common/KelExceptionTranslation.h"
#include "osc/KelOscAddressMap.h"
#include "text/KelErrorText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kel
{
namespace
{
bool isNumberKind(char kind) noexcept
{
    return kind == 'i' || kind == 'h' || kind == 'f' || kind == 'd';
}

bool isIntegerKind(char kind) noexcept
{
    return kind == 'i' || kind == 'h';
}

/** A whole number from 0 to 2^64 - 1, tested in the value's own precision. The range is
    checked before each conversion (an out-of-range conversion is undefined). */
template <typename F>
bool isWholeUnsigned(F v) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, is rejected here along with
    // the negative values.
    if (!(v >= F(0)))
        return false;
    // Values below 2^32 need only a 32-bit conversion. The round trip drops any fraction: 2.5
    // becomes 2, which differs from 2.5, so the answer is false.
    if (v < F(4294967296.0))
        return static_cast<F>(static_cast<uint32_t>(v)) == v;
    // The bound is 2^64 itself, a power of two that float and double both hold exactly. 2^64 - 1
    // would round up to it, so the comparison has to be strict.
    if (v < F(18446744073709551616.0))
        return static_cast<F>(static_cast<uint64_t>(v)) == v;
    return false;
}

// Tells whether one argument fits one format letter, by its kind; only 'u' also looks at the
// value.
bool satisfies(char letter, const OscArgument& argument) noexcept
{
    const char kind = argument.GetTypeTag();
    switch (letter)
    {
    case 'b': return kind == 'T' || kind == 'F' || isNumberKind(kind);
    case 'd': return kind == 'd';
    case 'f': return kind == 'f';
    case 'i':
    case 'l': return isIntegerKind(kind);
    case 'n': return isNumberKind(kind);
    case 's': return kind == 's';
    case 'u':
        switch (kind)
        {
        case 'i':
        // Only the sign needs testing, as both kinds are already whole: 0 passes, -1 fails.
        case 'h': return argument.GetInt64Value() >= 0;
        case 'f': return isWholeUnsigned(static_cast<float>(argument.GetDoubleValue()));
        case 'd': return isWholeUnsigned(argument.GetDoubleValue());
        default: return false;
        }
    default: return false;
    }
}
} // namespace

//==============================================================================
OscMessage::OscMessage(OscAddressPattern&& addressPattern) noexcept : pattern(std::move(addressPattern)) {}

OscMessage::OscMessage(const OscAddressPattern& addressPattern) : pattern(addressPattern) {}

OscMessage::OscMessage(const OscAddressPattern& addressPattern, const Vector<double>& values) : pattern(addressPattern)
{
    Add(values);
}

OscMessage::OscMessage(const OscMessage& other) : pattern(other.pattern)
{
    if (other.arguments.IsEmpty())
        return;
    // Each assignment may allocate for a text; appendMany then drops what was added so far before
    // the exception leaves.
    appendMany(other.arguments.Size(), [&](OscArgument& argument, unsigned long k) { argument = other.arguments[k]; });
}

OscMessage& OscMessage::operator=(const OscMessage& other)
{
    if (this != &other)
    {
        // The copy that can throw is finished before this message is touched, and the move that
        // follows is noexcept, so a failed assignment leaves the old pattern and arguments in
        // place.
        OscMessage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

//==============================================================================
void OscMessage::reserveArguments(unsigned long count)
{
    if (count > arguments.Capacity())
        TranslateAllocation([&] { arguments.Reserve(count); }, "KelOscMessage", 0);
}

// Appends an argument with only its kind set. The caller must write the matching value member at
// once through the returned reference, which a later append may invalidate by growing the list.
OscArgument& OscMessage::appendNew(char kind)
{
    OscArgument initial;
    initial.kind = kind;
    return addArgument(std::move(initial));
}

OscArgument& OscMessage::addArgument(OscArgument&& argument)
{
    // Doubling keeps repeated appends cheap: from the 3 arguments held inside, the fourth append
    // reserves 6 and the seventh 12. It relies on the capacity never being 0, since twice 0 would
    // reserve nothing.
    if (arguments.Size() == arguments.Capacity())
        reserveArguments(2 * arguments.Capacity());
    return arguments.EmplaceBack(std::move(argument));
}

template <typename Fill>
void OscMessage::appendMany(unsigned long count, Fill&& fill)
{
    const unsigned long first = arguments.Size();
    // Reserving the final size up front means the loop never has to grow the list. It stands
    // outside the try because nothing has been added yet if it fails.
    reserveArguments(first + count);
    try
    {
        for (unsigned long k = 0; k < count; ++k)
        {
            // Filled as a local first, so an argument whose fill throws never enters the list.
            OscArgument argument;
            fill(argument, k);
            arguments.EmplaceBack(std::move(argument));
        }
    }
    catch (...)
    {
        // An allocation failure leaves the list as it was before the call.
        arguments.ShrinkTo(first);
        throw;
    }
}

void OscMessage::Add(int value)
{
    appendNew('i').value.i = value;
}

void OscMessage::Add(unsigned int value)
{
    appendNew('i').value.i = static_cast<int32_t>(value);
}

void OscMessage::Add(long long value)
{
    appendNew('h').value.h = value;
}

void OscMessage::Add(float value)
{
    appendNew('f').value.f = value;
}

void OscMessage::Add(double value)
{
    // The stored kind is therefore 'f': an argument added from a double satisfies the format
    // letter 'f' and not 'd'.
    Add(static_cast<float>(value));
}

void OscMessage::Add(bool value)
{
    // The kind letter already tells true from false; the flag repeats it and the two must agree.
    OscArgument& argument = appendNew(value ? 'T' : 'F');
    argument.value.flag = value ? 1 : 0;
}

void OscMessage::Add(String&& text)
{
    OscArgument initial;
    initial.setText(std::move(text));
    addArgument(std::move(initial));
}

void OscMessage::Add(const String& text)
{
    Add(String(text));
}

void OscMessage::Add(const OscArgument& argument)
{
    // The copy is made before the list can grow, so an argument of this same message may be passed
    // in.
    addArgument(OscArgument(argument));
}

void OscMessage::Add(const Vector<double>& values)
{
    // The span type wants a mutable pointer, hence the cast; the values are only read through it.
    Add(VectorSpan<double>(const_cast<double*>(values.Data()), values.Size()));
}

void OscMessage::Add(const VectorSpan<double>& values)
{
    appendMany(values.Size(), [&](OscArgument& argument, unsigned long k) {
        argument.kind = 'f';
        argument.value.f = static_cast<float>(values[k]);
    });
}

void OscMessage::Add(const Vector<unsigned int>& values)
{
    appendMany(values.Size(), [&](OscArgument& argument, unsigned long k) {
        argument.kind = 'i';
        argument.value.i = static_cast<int32_t>(values[k]);
    });
}

//==============================================================================
Vector<int> OscMessage::GetArgumentsAsIntArray() const
{
    // All kinds are checked before anything is collected, so the result is never partial. An empty
    // result means either no arguments or one of another kind.
    for (const OscArgument& argument : arguments)
        if (!isIntegerKind(argument.GetTypeTag()))
            return Vector<int>();
    Vector<int> values;
    values.Reserve(arguments.Size());
    for (const OscArgument& argument : arguments)
        values.PushBack(argument.GetIntValue());
    return values;
}

bool OscMessage::CheckArgumentsFormat(const char* format, bool exactCount) const noexcept
{
    // A null format counts as empty: it passes when there are no arguments, or with any number of
    // them when exactCount is false.
    const unsigned long n = format != nullptr ? std::strlen(format) : 0;
    const unsigned long count = arguments.Size();
    // With three arguments, the format "if" fails when exactCount is true; otherwise the first two
    // are checked. Passing this test also keeps the index below within the list.
    if (exactCount ? count != n : count < n)
        return false;
    for (unsigned long i = 0; i < n; ++i)
        if (!satisfies(format[i], arguments[i]))
            return false;
    return true;
}

//==============================================================================
String OscMessage::ToString() const
{
    String text(pattern.GetText());
    if (arguments.Size() == 0)
        return text;
    // The pattern, one blank, then the arguments as StringRepresentationWithoutPattern writes
    // them, made in place.
    text.Append(' ');
    std::string& bytes = text.GetStdString();
    const size_t start = bytes.size();
    for (unsigned long i = 0; i < arguments.Size(); ++i)
    {
        if (i > 0)
            bytes.push_back(' ');
        bytes.append(arguments[i].ToString().GetStdString());
    }
    // Stopping at start protects the pattern and its separating blank: "/a" with one empty text
    // stays "/a ".
    while (bytes.size() > start && Ascii::IsWhitespace(bytes.back()))
        bytes.pop_back();
    return text;
}

String OscMessage::QuotedForErrors() const
{
    // The size of ToString(): the arguments' texts joined up to the last one that is not empty
    // (the blanks after it are the trailing white space removed).
    unsigned long size = pattern.GetText().GetLength();
    if (arguments.Size() > 0)
    {
        // For argument sizes 2, 0 and 0, joined runs through 2, 3 and 4 while upToLast stays at 2,
        // so the two trailing blanks are not counted.
        unsigned long joined = 0;
        unsigned long upToLast = 0;
        for (unsigned long i = 0; i < arguments.Size(); ++i)
        {
            const unsigned long argumentSize = arguments[i].GetTextSize();
            joined += (i > 0 ? 1 : 0) + argumentSize;
            if (argumentSize > 0)
                upToLast = joined;
        }
        size += 1 + upToLast;
    }
    if (size <= ErrorText::maximumQuotedBytes)
        return ErrorText::Quoted(ToString());

    // Its first bytes, enough for the cut.
    const unsigned long wanted = std::min(size, ErrorText::maximumQuotedBytes + 4);
    std::string head(pattern.GetText().GetStdString());
    head.push_back(' ');
    // Stops as soon as enough bytes are gathered, so later arguments are not turned into text at
    // all.
    for (unsigned long i = 0; i < arguments.Size() && head.size() < wanted; ++i)
    {
        if (i > 0)
            head.push_back(' ');
        // Asks only for the bytes still missing; the inner minimum keeps the unsigned subtraction
        // from wrapping.
        head.append(arguments[i].ToStringHead(wanted - std::min<unsigned long>(head.size(), wanted)).GetStdString());
    }
    // Only ever shortens. For a long pattern without arguments it also removes the blank pushed
    // above, because wanted does not exceed the pattern's length there.
    head.resize(std::min<size_t>(head.size(), wanted));
    // The full size goes along with the head, since the head alone no longer tells how long the
    // text was.
    return ErrorText::Quoted(String(std::move(head)), size);
}

String OscMessage::StringRepresentationWithoutPattern() const
{
    String text;
    for (unsigned long i = 0; i < arguments.Size(); ++i)
    {
        if (i > 0)
            text.Append(' ');
        text.Append(arguments[i].ToString());
    }
    // ToString and QuotedForErrors depend on this same joining and trimming; a change to one has
    // to be made in all three.
    text.RemoveTrailingSpaces();
    return text;
}

//==============================================================================
bool OscMessage::PatternMatches(const OscAddress& address) const
{
    if (!pattern.HasWildcards())
        return pattern.GetTextHash() == address.GetTextHash();

    const unsigned long numWords = pattern.GetNumComponents();
    // Words are paired one to one, so a wildcard cannot span several: a pattern of two words never
    // matches an address of three. Equal counts also make the shared index valid for both arrays.
    if (numWords != address.GetNumComponents())
        return false;
    const PooledHashedStringArray& patternWords = pattern.GetComponents();
    const PooledHashedStringArray& addressWords = address.GetComponents();
    for (unsigned long i = 0; i < numWords; ++i)
        if (!OscAddressPattern::matchOscPattern(patternWords[i], addressWords[i]))
            return false;
    return true;
}

bool OscMessage::PatternMatches(const String& text) const
{
    return PatternMatches(OscAddressMap::GetGlobalSymbols()[text]);
}

bool OscMessage::PatternMatches(const char* text) const
{
    return PatternMatches(OscAddressMap::GetGlobalSymbols()[text]);
}

bool OscMessage::PatternStartsWith(const String& text) const
{
    return pattern.StartsWith(OscAddressMap::GetGlobalSymbols()[text]);
}

bool OscMessage::PatternStartsWith(const char* text) const
{
    return pattern.StartsWith(OscAddressMap::GetGlobalSymbols()[text]);
}

bool OscMessage::PatternEndsWith(const OscAddress& address) const
{
    return pattern.EndsWith(address);
}

//==============================================================================
void OscMessage::TrimFirstPatterns(unsigned int count)
{
    pattern.TrimFirstPatterns(count);
}

OscMessage OscMessage::WithFirstPatternsTrimmed(unsigned int count) const
{
    // The trimming is done on a deep copy, arguments included, so this message stays as it is.
    OscMessage copy(*this);
    copy.TrimFirstPatterns(count);
    return copy;
}

OscMessage OscMessage::WithPatternPrepended(const String& text) const
{
    // Built before the copy, so an invalid text raises before any argument is duplicated.
    const OscAddress prefix(text);
    OscMessage copy(*this);
    copy.pattern.Prepend(prefix);
    return copy;
}
} // namespace kel
