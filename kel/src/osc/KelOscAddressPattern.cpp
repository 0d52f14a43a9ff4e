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

bool isRefusedInPattern(unsigned char c) noexcept
{
    return c < 33 || c > 126 || c == '#' || c == '/';
}

/** The character rule, then the bracket rules, on one word [begin, end) of the pattern. */
void checkWord(const char* begin, const char* end, const String& pattern)
{
    // One pass: the bracket rules only run once every byte passed, so every byte seen is
    // printable ASCII and presence (not order, count or nesting) is all they need. A byte is
    // refused as it is, whatever UTF-8 sequence it may be part of.
    bool openSquare = false, closeSquare = false, openCurly = false, closeCurly = false, comma = false;
    int numDashes = 0;
    for (const char* p = begin; p < end; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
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

void OscAddressPattern::tokeniseAddress(const String& pattern)
{
    if (pattern.IsEmpty())
        return; // the empty text, as a null reference holds it
    if (pattern.GetLength() == 1 && pattern[0] == '/')
    {
        data.Unshared().text = pattern;
        return;
    }

    // Word by word, as the tokeniser cuts them: the first byte skipped, '/' separating.
    const char* const end = pattern.GetChars() + pattern.GetLength();
    const char* p = pattern.GetChars() + 1;
    while (p < end)
    {
        const char* wordEnd = static_cast<const char*>(std::memchr(p, '/', static_cast<size_t>(end - p)));
        if (wordEnd == nullptr)
            wordEnd = end;
        checkWord(p, wordEnd, pattern);
        p = wordEnd + 1;
    }

    OscAddressData& built = data.Unshared();
    built.words = PooledHashedStringArray::TokeniseOsc(pattern);
    if (pattern.EndsWith('/'))
        built.text = pattern.SubString(0, pattern.GetLength() - 1);
    else
        built.text = pattern;
    built.hasWildcards = holdsWildcard(built.text.GetText());
}

//==============================================================================
bool OscAddressPattern::matchesWordsOf(const OscAddress& address, bool fromTheEnd) const
{
    const PooledHashedStringArray& words = data->words;
    const unsigned long numWords = words.Size();
    const unsigned long numAddressWords = address.GetNumComponents();
    if (numWords == 0)
        return numAddressWords == 0;
    if (numAddressWords > numWords)
        return false;

    const auto& hashes = words.GetHashes();
    const auto& addressHashes = address.GetComponents().GetHashes();
    const bool hasWildcards = data->hasWildcards;
    for (unsigned long i = 0; i < numAddressWords; ++i)
    {
        const unsigned long w = fromTheEnd ? numWords - 1 - i : i;
        const unsigned long a = fromTheEnd ? numAddressWords - 1 - i : i;
        const bool same = hasWildcards ? matchOscPattern(words[w], address.GetComponents()[a])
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
    const PooledHashedStringArray& words = data->words;
    const PooledHashedStringArray& otherWords = other.data->words;
    const unsigned long numWords = words.Size();
    if (otherWords.Size() < numWords)
        return 0;

    unsigned int count = 0;
    for (unsigned long i = 0; i < numWords; ++i)
    {
        if (!matchOscPattern(words[i], otherWords[i]))
            return data->hasWildcards ? 0 : count;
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
    const unsigned long numWords = data->words.Size();
    if (numWords == 0)
        return;
    OscAddressData& own = data.Unshared();
    if (numWords == 1)
    {
        own.words.Clear();
        own.text = String::Slash();
        own.hasWildcards = false;
        return;
    }

    // The text keeps what follows the first "/word", or what precedes the last one.
    const String& word = first ? own.words[0] : own.words.GetLastElement();
    const String slashAndWord = String("/") << word;
    own.text = first ? own.text.GetText().FromFirstOccurrenceOf(slashAndWord, false, Case::Sensitive)
                     : own.text.GetText().UpToLastOccurrenceOf(slashAndWord, false, Case::Sensitive);
    if (own.hasWildcards && holdsWildcard(word))
        own.hasWildcards = holdsWildcard(own.text.GetText());
    if (first)
        own.words.Remove(0);
    else
        own.words.RemoveLastElement();
}

OscAddressPattern OscAddressPattern::WithLastPatternTrimmed() const
{
    OscAddressPattern copy(*this);
    copy.TrimLastPattern();
    return copy;
}

const String& OscAddressPattern::GetLastPattern() const
{
    return data->words.GetLastElement();
}

void OscAddressPattern::Prepend(const OscAddressPattern& other)
{
    if (other.GetText().GetLength() == 1)
        return;
    if (GetText().GetLength() == 1)
    {
        *this = other;
        return;
    }
    // Held while this one changes: the other may be this pattern itself.
    const OscAddressData::Ref front(other.data);
    OscAddressData& own = data.Unshared();
    own.words.PushFront(front->words);
    own.text.Prepend(front->text.GetText());
    own.hasWildcards = own.hasWildcards || front->hasWildcards;
}

void OscAddressPattern::Prepend(const OscAddress& address)
{
    if (address.GetText().GetLength() == 1)
        return;
    if (GetText().GetLength() == 1)
    {
        *this = OscAddressPattern(address);
        return;
    }
    OscAddressData& own = data.Unshared();
    own.words.PushFront(address.GetComponents());
    own.text.Prepend(address.GetText());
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
