/*
 * Checks and tokenises pattern texts, compares patterns word by word, and trims or joins them.
 * Texts other than the empty one and the root go through tokeniseWords, which applies the
 * character and bracket rules before it touches the stored form. Changes in place ask
 * data.Unshared() for the instance, so copies that shared it keep theirs. Words, text and wildcard
 * flag must change together: equality reads the text's hash, matching reads the words, and the
 * flag chooses between comparing hashes and running the matcher.
 */
#include "osc/KelOscAddressPattern.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "osc/KelOscPatternMatcherImpl.h"
#include "osc/KelPatternMathingWithIndices.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kel
{
namespace
{
/** Whether the text holds any of the wildcard characters ('!', ',' and '-' do not count). */
bool holdsWildcard(const String& text) noexcept
{
    // The same six characters as brackets and anyOrOne in checkWords: the flag is first set there
    // and recomputed here after a trim, so the two sets must stay equal.
    return text.ContainsAnyOf("*?{}[]");
}

/** What a byte of a pattern word is to the character and bracket rules. */
enum ByteKind : uint8_t
{
    // One bit for each kind, so the kinds of a word's bytes can be joined with | and tested at
    // once. The eight values fill the uint8_t; a ninth needs a wider type here and in ByteKinds.
    refused = 1,
    openSquare = 2,
    closeSquare = 4,
    openCurly = 8,
    closeCurly = 16,
    comma = 32,
    dash = 64,
    anyOrOne = 128
};

constexpr unsigned brackets = openSquare | closeSquare | openCurly | closeCurly;

struct ByteKinds
{
    uint8_t of[256];
};

constexpr ByteKinds makeByteKinds()
{
    ByteKinds kinds{};
    // A byte is refused as it is, whatever UTF-8 sequence it may be part of.
    for (int c = 0; c < 256; ++c)
        kinds.of[c] = c < 33 || c > 126 || c == '#' || c == '/' ? refused : 0;
    kinds.of[static_cast<unsigned char>('[')] = openSquare;
    kinds.of[static_cast<unsigned char>(']')] = closeSquare;
    kinds.of[static_cast<unsigned char>('{')] = openCurly;
    kinds.of[static_cast<unsigned char>('}')] = closeCurly;
    kinds.of[static_cast<unsigned char>(',')] = comma;
    kinds.of[static_cast<unsigned char>('-')] = dash;
    kinds.of[static_cast<unsigned char>('*')] = anyOrOne;
    kinds.of[static_cast<unsigned char>('?')] = anyOrOne;
    return kinds;
}

constexpr ByteKinds byteKinds = makeByteKinds();

/** The bracket rules on one word, from the kinds of byte it holds: their presence, not their
    order, count or nesting, except for the dashes. */
void checkBrackets(unsigned kinds, int numDashes)
{
    const bool hasOpenSquare = (kinds & openSquare) != 0, hasCloseSquare = (kinds & closeSquare) != 0;
    const bool hasOpenCurly = (kinds & openCurly) != 0, hasCloseCurly = (kinds & closeCurly) != 0;
    const bool hasComma = (kinds & comma) != 0;
    if (hasOpenSquare && !hasCloseSquare)
        KEL_THROW(String("OSC format error: missing ']'"), "KelOscAddress", 127);
    if (hasCloseSquare && !hasOpenSquare)
        KEL_THROW(String("OSC format error: missing '['"), "KelOscAddress", 131);
    if (hasOpenCurly && !hasCloseCurly)
        KEL_THROW(String("OSC format error: missing '}'"), "KelOscAddress", 135);
    if (hasCloseCurly && !hasOpenCurly)
        KEL_THROW(String("OSC format error: missing '{'"), "KelOscAddress", 139);
    if (hasComma && !hasOpenCurly && !hasOpenSquare)
        KEL_THROW(String("OSC format error: anormal ','"), "KelOscAddress", 145);
    // The throws above leave both square flags equal here. numDashes covers the whole word, not
    // only the inside of the brackets: "[1-3]" passes, but "a-[1-3]" counts two dashes and is
    // refused.
    if (hasOpenSquare && hasCloseSquare)
    {
        if (numDashes > 1)
            KEL_THROW(String("OSC format error: too many '-'"), "KelOscAddress", 152);
        if (hasComma)
            KEL_THROW(String("OSC format error: use curly brackets for ',' separator"), "KelOscAddress", 156);
    }
    if (hasOpenCurly && hasCloseCurly && numDashes > 0)
        KEL_THROW(String("OSC format error: use square brackets for '-' separator"), "KelOscAddress", 163);
}

/**
    The character rule, then the bracket rules, word by word as the tokeniser cuts them (the first
    byte skipped, '/' separating); true when the text holds a wildcard character.
*/
bool checkWords(std::string_view pattern)
{
    const auto* const text = reinterpret_cast<const unsigned char*>(pattern.data());
    const unsigned long length = pattern.size();
    // The text must not be empty. Its first byte belongs to no word and is not refused, but a
    // wildcard there still counts for the flag.
    unsigned allKinds = byteKinds.of[text[0]] & ~static_cast<unsigned>(refused);
    for (unsigned long start = 1; start < length;)
    {
        unsigned kinds = 0;
        int numDashes = 0;
        unsigned long end = start;
        for (; end < length && text[end] != '/'; ++end)
        {
            const unsigned kind = byteKinds.of[text[end]];
            kinds |= kind;
            numDashes += (kind & dash) != 0;
        }
        // The bracket rules only run once every byte of the word passed the character rule.
        if ((kinds & refused) != 0)
            for (unsigned long i = start; i < end; ++i)
                if ((byteKinds.of[text[i]] & refused) != 0)
                    OscAddress::ThrowCharacterError(text[i], String(CharPointer_UTF8(pattern.data()), length));
        // A dash alone does not call for the bracket rules, so "a-b" passes; a comma does, so
        // "a,b" throws.
        if ((kinds & (brackets | comma)) != 0)
            checkBrackets(kinds, numDashes);
        allKinds |= kinds;
        start = end + 1;
    }
    return (allKinds & (brackets | anyOrOne)) != 0;
}

// Callers set the root apart because tokeniseWords would count its '/' as a trailing one and leave
// the empty text.
bool isRoot(std::string_view pattern) noexcept
{
    return pattern.size() == 1 && pattern[0] == '/';
}
} // namespace

//==============================================================================
OscAddressPattern::OscAddressPattern(const String& pattern)
{
    tokeniseAddress(String(pattern));
}

OscAddressPattern::OscAddressPattern(String&& pattern)
{
    tokeniseAddress(std::move(pattern));
}

OscAddressPattern::OscAddressPattern(const char* pattern)
{
    tokeniseAddress(String(pattern));
}

OscAddressPattern::OscAddressPattern(std::string_view pattern, OscAddressData::Ref&& spare) : data(std::move(spare))
{
    // tokeniseWords asks for Unshared again; the count is one by then, so it gets this same
    // instance and built stays valid.
    OscAddressData& built = data.Unshared();
    built.words.Clear();
    built.text.Clear();
    built.hasWildcards = false;
    // Reset lets go of the instance built refers to, so built must not be used after it.
    if (pattern.empty())
        data.Reset(); // the empty text, as a null reference holds it
    else if (isRoot(pattern))
        built.text = pattern;
    else
        built.text = pattern.substr(0, tokeniseWords(pattern));
}

void OscAddressPattern::tokeniseAddress(String&& pattern)
{
    if (pattern.IsEmpty())
        return; // the empty text, as a null reference holds it
    // The words are made before the text is moved away. "/a/b/" has 5 bytes and tokeniseWords
    // returns 4, so one '/' is popped and "/a/b" is stored.
    if (!isRoot(pattern.GetStdString()) && tokeniseWords(pattern.GetStdString()) < pattern.GetLength())
        pattern.GetStdString().pop_back();
    data.Unshared().text = std::move(pattern);
}

unsigned long OscAddressPattern::tokeniseWords(std::string_view pattern)
{
    // Checked first: a refused text throws before the words are replaced.
    const bool wildcard = checkWords(pattern);

    OscAddressData& built = data.Unshared();
    built.words = PooledHashedStringArray::TokeniseOsc(pattern);
    // The words and the first byte are every byte of the stored text.
    built.hasWildcards = wildcard;
    return pattern.back() == '/' ? pattern.size() - 1 : pattern.size();
}

//==============================================================================
bool OscAddressPattern::matchesWordsOf(const OscAddress& address, bool fromTheEnd) const
{
    const PooledHashedStringArray& words = data->words;
    const unsigned long numWords = words.Size();
    const unsigned long numAddressWords = address.GetNumComponents();
    if (numWords == 0)
        return numAddressWords == 0;
    // This also keeps the unsigned numWords - 1 - i from wrapping below zero. From the end,
    // "/a/b/c" against "/b/c" compares word 2 with 1, then 1 with 0.
    if (numAddressWords > numWords)
        return false;

    const auto& hashes = words.GetHashes();
    const auto& addressHashes = address.GetComponents().GetHashes();
    const bool hasWildcards = data->hasWildcards;
    for (unsigned long i = 0; i < numAddressWords; ++i)
    {
        const unsigned long w = fromTheEnd ? numWords - 1 - i : i;
        const unsigned long a = fromTheEnd ? numAddressWords - 1 - i : i;
        // Equal hashes stand for equal words. The flag is for the whole pattern, so one wildcard
        // anywhere sends its plain words through the matcher too.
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

void OscAddressPattern::TrimFirstPatterns(unsigned long count)
{
    const unsigned long numWords = data->words.Size();
    if (count == 0 || numWords == 0)
        return;
    if (count >= numWords)
    {
        // The last word goes as TrimFirstPattern takes a one-word pattern to the root.
        OscAddressData& own = data.Unshared();
        own.words.Clear();
        own.text = String::Slash();
        own.hasWildcards = false;
        return;
    }
    // The text is its first byte and the words, each after a '/': it keeps what follows the
    // last word trimmed. A text not so laid out is trimmed word by word.
    const std::string& text = data->text.GetText().GetStdString();
    // The offset of the '/' before the next word to trim: "/ab/c/d" with a count of 2 moves it
    // from 0 to 3 to 5 and leaves "/d".
    std::size_t end = 0;
    bool trimmedWildcard = false;
    for (unsigned long i = 0; i < count; ++i)
    {
        const std::string& word = data->words[i].GetStdString();
        if (end + word.size() >= text.size() || text[end] != '/')
        {
            // Nothing has been changed yet, so trimWord starts from the whole pattern. text and
            // word must not be used once it has run.
            for (unsigned long j = 0; j < count; ++j)
                trimWord(true);
            return;
        }
        trimmedWildcard = trimmedWildcard || (data->hasWildcards && holdsWildcard(data->words[i]));
        end += 1 + word.size();
    }
    OscAddressData& own = data.Unshared();
    // Read from own, not from text: when Unshared made a copy, text refers to the instance this
    // pattern gave up.
    own.text = std::string_view(own.text.GetText().GetStdString()).substr(end);
    // A new scan is needed only when a trimmed word held a wildcard; otherwise the one that set
    // the flag is still in the text.
    if (own.hasWildcards && trimmedWildcard)
        own.hasWildcards = holdsWildcard(own.text.GetText());
    own.words.RemoveFirst(count);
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
    // With the '/' included, trimming the last word of "/a/b" leaves "/a" and not "/a/".
    const String slashAndWord = String("/") << word;
    own.text = first ? own.text.GetText().FromFirstOccurrenceOf(slashAndWord, false, Case::Sensitive)
                     : own.text.GetText().UpToLastOccurrenceOf(slashAndWord, false, Case::Sensitive);
    if (own.hasWildcards && holdsWildcard(word))
        own.hasWildcards = holdsWildcard(own.text.GetText());
    // word refers into own.words, so the words are cut last, after its final use.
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
    // A root gives way whole: joining the texts "/a" and "/" would store "/a/".
    if (GetText().GetLength() == 1)
    {
        *this = other;
        return;
    }
    // Held while this one changes: the other may be this pattern itself.
    const OscAddressData::Ref front(other.data);
    // When other is this pattern, front is a second reference, so Unshared copies and front keeps
    // the old words and text: "/a" put in front of itself gives "/a/a".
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
    // An address that shares this instance holds its own reference, so Unshared copies and the
    // address is not changed while it is read. The flag stays, as an address brings no wildcards.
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

    // Either side may be the index, since NumPatternRoute passes the words of another pattern.
    // result counts only when the index matcher returns true; when it returns false, the wildcard
    // matcher decides.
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
