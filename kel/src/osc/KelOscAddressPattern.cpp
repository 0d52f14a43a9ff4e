#include "osc/KelOscAddressPattern.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "osc/KelOscPatternMatcherImpl.h"
#include "osc/KelPatternMathingWithIndices.h"

#include <cstring>
#include <utility>

namespace kel
{
namespace
{
/** Whether the text holds any of the wildcard characters ('!', ',' and '-' do not count). */
bool holdsWildcard(const String& text) noexcept
{
    return text.ContainsAnyOf("*?{}[]");
}

bool isRefusedInPattern(unsigned int c) noexcept
{
    return c < 33 || c > 126 || c == '#' || c == '/';
}

/** The character rule, then the bracket rules, on one word [begin, end) of the pattern. */
void checkWord(const char* begin, const char* end, const String& pattern)
{
    // One pass: the bracket rules only run once every character passed, so every character
    // seen is printable ASCII and presence (not order, count or nesting) is all they need.
    bool openSquare = false, closeSquare = false, openCurly = false, closeCurly = false, comma = false;
    int numDashes = 0;
    for (const char* p = begin; p < end;)
    {
        const unsigned int c = CharPointer_UTF8::ReadAndAdvance(p);
        switch (c)
        {
        case '[': openSquare = true; break;
        case ']': closeSquare = true; break;
        case '{': openCurly = true; break;
        case '}': closeCurly = true; break;
        case ',': comma = true; break;
        case '-': ++numDashes; break;
        default:
            if (isRefusedInPattern(c))
                OscAddress::ThrowCharacterError(c, pattern);
            break;
        }
    }

    if (openSquare && !closeSquare)
        KEL_THROW(String("OSC format error: missing ']'"), "KelOscAddress", 127);
    if (closeSquare && !openSquare)
        KEL_THROW(String("OSC format error: missing '['"), "KelOscAddress", 131);
    if (openCurly && !closeCurly)
        KEL_THROW(String("OSC format error: missing '}'"), "KelOscAddress", 135);
    if (closeCurly && !openCurly)
        KEL_THROW(String("OSC format error: missing '{'"), "KelOscAddress", 139);
    if (comma && !openCurly && !openSquare)
        KEL_THROW(String("OSC format error: anormal ','"), "KelOscAddress", 145);
    if (openSquare && closeSquare)
    {
        if (numDashes > 1)
            KEL_THROW(String("OSC format error: too many '-'"), "KelOscAddress", 152);
        if (comma)
            KEL_THROW(String("OSC format error: use curly brackets for ',' separator"), "KelOscAddress", 156);
    }
    if (openCurly && closeCurly && numDashes > 0)
        KEL_THROW(String("OSC format error: use square brackets for '-' separator"), "KelOscAddress", 163);
}
} // namespace

//==============================================================================
OscAddressPattern::OscAddressPattern(const String& pattern)
{
    tokeniseAddress(pattern);
}

OscAddressPattern::OscAddressPattern(const char* pattern)
{
    tokeniseAddress(String(pattern));
}

OscAddressPattern::OscAddressPattern(const OscAddress& address)
    : components(address.GetComponents()), text(address.GetText().GetStdString(), address.GetTextHash())
{
}

OscAddressPattern::OscAddressPattern(OscAddressPattern&& other) noexcept
    : components(std::move(other.components)), text(std::move(other.text)), hasWildcards(other.hasWildcards)
{
    other.components.Clear();
    other.text = HashedString();
    other.hasWildcards = false;
}

OscAddressPattern& OscAddressPattern::operator=(OscAddressPattern&& other) noexcept
{
    if (this != &other)
    {
        components = std::move(other.components);
        text = std::move(other.text);
        hasWildcards = other.hasWildcards;
        other.components.Clear();
        other.text = HashedString();
        other.hasWildcards = false;
    }
    return *this;
}

void OscAddressPattern::tokeniseAddress(const String& pattern)
{
    if (pattern.GetLength() == 1 && pattern[0] == '/')
    {
        text = pattern;
        return;
    }

    // Word by word, as the tokeniser cuts them: the first byte skipped, '/' separating.
    const char* const end = pattern.GetChars() + pattern.GetLength();
    const char* p = pattern.GetChars() + (pattern.IsEmpty() ? 0 : 1);
    while (p < end)
    {
        const char* wordEnd = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(end - p)));
        if (wordEnd == nullptr)
            wordEnd = end;
        checkWord(p, wordEnd, pattern);
        p = wordEnd + 1;
    }

    components = PooledHashedStringArray::TokeniseOsc(pattern);
    if (pattern.EndsWith('/'))
        text = pattern.SubString(0, pattern.GetLength() - 1);
    else
        text = pattern;
    hasWildcards = holdsWildcard(text.GetText());
}

//==============================================================================
bool OscAddressPattern::matchesWordsOf(const OscAddress& address, bool fromTheEnd) const
{
    const unsigned long numWords = components.Size();
    const unsigned long numAddressWords = address.GetNumComponents();
    if (numWords == 0)
        return numAddressWords == 0;
    if (numAddressWords > numWords)
        return false;

    const auto& hashes = components.GetHashes();
    const auto& addressHashes = address.GetComponents().GetHashes();
    for (unsigned long i = 0; i < numAddressWords; ++i)
    {
        const unsigned long w = fromTheEnd ? numWords - 1 - i : i;
        const unsigned long a = fromTheEnd ? numAddressWords - 1 - i : i;
        const bool same = hasWildcards ? matchOscPattern(components[w], address.GetComponents()[a])
                                       : hashes[w] == addressHashes[a];
        if (!same)
            return false;
    }
    return true;
}

bool OscAddressPattern::StartsWith(const OscAddress& address) const
{
    return matchesWordsOf(address, false);
}

bool OscAddressPattern::EndsWith(const OscAddress& address) const
{
    return matchesWordsOf(address, true);
}

unsigned int OscAddressPattern::NumPatternRoute(const OscAddressPattern& other) const
{
    const unsigned long numWords = components.Size();
    if (other.components.Size() < numWords)
        return 0;

    unsigned int count = 0;
    for (unsigned long i = 0; i < numWords; ++i)
    {
        if (!matchOscPattern(components[i], other.components[i]))
            return hasWildcards ? 0 : count;
        ++count;
    }
    return count;
}

//==============================================================================
void OscAddressPattern::TrimFirstPattern()
{
    trimWord(true);
}

void OscAddressPattern::TrimLastPattern()
{
    trimWord(false);
}

void OscAddressPattern::trimWord(bool first)
{
    const unsigned long numWords = components.Size();
    if (numWords == 0)
        return;
    if (numWords == 1)
    {
        components.Clear();
        text = String::Slash();
        hasWildcards = false;
        return;
    }

    // The text keeps what follows the first "/word", or what precedes the last one.
    const String& word = first ? components[0] : components.GetLastElement();
    const String slashAndWord = String("/") << word;
    text = first ? text.GetText().FromFirstOccurrenceOf(slashAndWord, false, Case::Sensitive)
                 : text.GetText().UpToLastOccurrenceOf(slashAndWord, false, Case::Sensitive);
    if (hasWildcards && holdsWildcard(word))
        hasWildcards = holdsWildcard(text.GetText());
    if (first)
        components.Remove(0);
    else
        components.RemoveLastElement();
}

OscAddressPattern OscAddressPattern::WithLastPatternTrimmed() const
{
    OscAddressPattern copy(*this);
    copy.TrimLastPattern();
    return copy;
}

const String& OscAddressPattern::GetLastPattern() const
{
    return components.GetLastElement();
}

void OscAddressPattern::Prepend(const OscAddressPattern& other)
{
    if (other.text.GetText().GetLength() == 1)
        return;
    if (text.GetText().GetLength() == 1)
    {
        *this = other;
        return;
    }
    components.PushFront(other.components);
    text.Prepend(other.text.GetText());
    hasWildcards = hasWildcards || other.hasWildcards;
}

void OscAddressPattern::Prepend(const OscAddress& address)
{
    if (address.GetText().GetLength() == 1)
        return;
    if (text.GetText().GetLength() == 1)
    {
        *this = OscAddressPattern(address);
        return;
    }
    components.PushFront(address.GetComponents());
    text.Prepend(address.GetText());
}

//==============================================================================
bool OscAddressPattern::matchOscPattern(const String& patternWord, const String& word)
{
    const char* const pattern = patternWord.GetChars();
    const char* const patternEnd = pattern + patternWord.GetLength();
    const char* const target = word.GetChars();
    const char* const targetEnd = target + word.GetLength();

    bool result = false;
    if (PatternMathingWithIndices::IsAllDigits(pattern, patternEnd) && holdsWildcard(word)
        && PatternMathingWithIndices::matchOscPattern(result, PatternMathingWithIndices::ToIndex(pattern, patternEnd),
                                                      word))
        return result;
    if (PatternMathingWithIndices::IsAllDigits(target, targetEnd) && holdsWildcard(patternWord)
        && PatternMathingWithIndices::matchOscPattern(result, PatternMathingWithIndices::ToIndex(target, targetEnd),
                                                      patternWord))
        return result;

    return OscPatternMatcherImpl::match(CharPointer_UTF8(pattern), CharPointer_UTF8(patternEnd),
                                        CharPointer_UTF8(target), CharPointer_UTF8(targetEnd));
}
} // namespace kel
