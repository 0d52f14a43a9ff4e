/*
 * Searches, cuts, trims, replaces and pads the bytes held in a String's text member. Text look-ups
 * that take a Case go through findFirst and findLast, except GetAllOccurences, which lowers its
 * operands once for the whole scan. The cutting methods turn a found position into a range and
 * leave the clamping to SubString. A part that is not found gives -1 from the index methods and
 * the empty text from the cutting ones. Const methods that return a String leave this one
 * untouched; the void ones edit it in place. Positions and widths count bytes.
 */
#include "text/KelString.h"

#include "containers/KelVector.h"

#include <algorithm>
#include <cstring>

namespace kel
{
namespace
{
constexpr auto npos = std::string::npos;

std::string lowered(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = Ascii::ToLower(c);
    return result;
}

/** Insensitive searches run on lowered copies: lowering keeps every byte in place. */
size_t findFirst(const std::string& text, const std::string& part, const Case& caseMode)
{
    // std::string finds an empty part at position 0; here it counts as not found, so the index and
    // cutting methods built on this give -1 or the empty text for it.
    if (part.empty())
        return npos;
    if (IgnoresCase(caseMode))
        return lowered(text).find(lowered(part));
    return text.find(part);
}

size_t findLast(const std::string& text, const std::string& part, const Case& caseMode)
{
    if (part.empty() || text.empty())
        return npos;
    if (IgnoresCase(caseMode))
        return lowered(text).rfind(lowered(part));
    return text.rfind(part);
}

// Turns the unsigned "not found" value npos into the -1 that the public index methods return.
long long toPosition(size_t position) noexcept
{
    return position == npos ? -1 : static_cast<long long>(position);
}

// Compares two bytes without building lowered copies, so the single-character searches allocate
// nothing and can stay noexcept.
bool sameByte(char a, char b, const Case& caseMode) noexcept
{
    return IgnoresCase(caseMode) ? Ascii::ToLower(a) == Ascii::ToLower(b) : a == b;
}
} // namespace

//==============================================================================
bool String::Contains(char c) const noexcept
{
    return text.find(c) != npos;
}

bool String::Contains(const String& part) const noexcept
{
    // An empty part is contained in no text, the same rule as in findFirst; a bare find would
    // report it at position 0.
    return !part.text.empty() && text.find(part.text) != npos;
}

bool String::ContainsLetter() const noexcept
{
    return std::any_of(text.begin(), text.end(), [](char c) { return Ascii::IsLetter(c); });
}

bool String::ContainsNonWhitespaceCharacters() const noexcept
{
    return std::any_of(text.begin(), text.end(), [](char c) { return !Ascii::IsWhitespace(c); });
}

// An empty text passes whatever is allowed, since no byte of it breaks the rule; an empty allowed
// set passes only the empty text.
bool String::ContainsOnly(const String& allowed) const noexcept
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.text.find(c) != npos; });
}

bool String::ContainsAnyOf(const char* candidates) const noexcept
{
    if (candidates == nullptr)
        return false;
    for (const char* c = candidates; *c != 0; ++c)
        if (text.find(*c) != npos)
            return true;
    return false;
}

long long String::IndexOfFirstOccurence(char c, const Case& caseMode) const noexcept
{
    for (size_t i = 0; i < text.size(); ++i)
        if (sameByte(text[i], c, caseMode))
            return static_cast<long long>(i);
    return -1;
}

long long String::IndexOfLastOccurence(char c, const Case& caseMode) const noexcept
{
    // The test reads i before lowering it, so the body sees size - 1 down to 0 and the unsigned
    // index never wraps inside the loop. An empty text skips the loop.
    for (size_t i = text.size(); i-- > 0;)
        if (sameByte(text[i], c, caseMode))
            return static_cast<long long>(i);
    return -1;
}

long long String::IndexOfFirstOccurence(const String& part, const Case& caseMode) const
{
    return toPosition(findFirst(text, part.text, caseMode));
}

long long String::IndexOfLastOccurence(const String& part, const Case& caseMode) const
{
    return toPosition(findLast(text, part.text, caseMode));
}

bool String::EndsWith(char c) const noexcept
{
    return !text.empty() && text.back() == c;
}

bool String::EndsWith(const String& suffix) const noexcept
{
    const size_t n = suffix.text.size();
    // An empty suffix never matches; the trimming loop in TrimCharactersAtEnd relies on this to
    // end. The length test must come before compare, because text.size() - n would wrap for a
    // suffix longer than the text.
    return n != 0 && n <= text.size() && text.compare(text.size() - n, n, suffix.text) == 0;
}

unsigned long String::CountOccurence(char c, const Case& caseMode) const noexcept
{
    unsigned long count = 0;
    // Only a letter has two cases to match, so any other character takes the plain find loop below
    // even when case is ignored.
    if (IgnoresCase(caseMode) && Ascii::IsLetter(c))
    {
        for (char b : text)
            if (sameByte(b, c, caseMode))
                ++count;
        return count;
    }
    for (size_t at = text.find(c); at != npos; at = text.find(c, at + 1))
        ++count;
    return count;
}

Vector<unsigned long> String::GetAllOccurences(const String& part, const Case& caseMode) const
{
    Vector<unsigned long> positions;
    if (part.text.empty())
        return positions;
    // Copies only when case is ignored.
    const bool ignoreCase = IgnoresCase(caseMode);
    const std::string loweredText = ignoreCase ? lowered(text) : std::string();
    const std::string loweredPart = ignoreCase ? lowered(part.text) : std::string();
    const std::string& haystack = ignoreCase ? loweredText : text;
    const std::string& needle = ignoreCase ? loweredPart : part.text;
    // The search resumes one byte after each hit, so overlapping occurrences are reported: "aa" in
    // "aaaa" gives 0, 1 and 2. Replace, in contrast, steps past what it has handled.
    for (size_t p = haystack.find(needle); p != npos; p = haystack.find(needle, p + 1))
        positions.PushBack(p);
    return positions;
}

//==============================================================================
String String::SubString(unsigned long start, unsigned long end) const
{
    // The range is half open: bytes 1 to 3 of "hello" are "el". An end past the text is cut to its
    // size, while a reversed or empty range, or a start past the end, gives the empty text.
    // Testing this first also keeps the subtraction below from wrapping.
    if (start >= end || start >= text.size())
        return String();
    return String(text.substr(start, std::min<size_t>(end, text.size()) - start));
}

String String::SubString(unsigned long start) const
{
    if (start >= text.size())
        return String();
    return String(text.substr(start));
}

String String::FromFirstOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const
{
    const size_t p = findFirst(text, part.text, caseMode);
    if (p == npos)
        return String();
    // When the part closes the text and is left out, the start equals the text's size, which
    // SubString answers with the empty text. Callers therefore cannot tell that case from a part
    // that was not found.
    return SubString(includePart ? p : p + part.text.size());
}

String String::FromFirstOccurrenceOf(char c, bool includeChar, const Case& caseMode) const
{
    const long long p = IndexOfFirstOccurence(c, caseMode);
    if (p < 0)
        return String();
    return SubString(static_cast<unsigned long>(includeChar ? p : p + 1));
}

String String::FromLastOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const
{
    const size_t p = findLast(text, part.text, caseMode);
    if (p == npos)
        return String();
    return SubString(includePart ? p : p + part.text.size());
}

String String::UpToFirstOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const
{
    const size_t p = findFirst(text, part.text, caseMode);
    if (p == npos)
        return String();
    // A part at position 0 that is left out gives the range 0 to 0, hence the empty text, just as
    // when nothing is found.
    return SubString(0, includePart ? p + part.text.size() : p);
}

String String::UpToLastOccurrenceOf(const String& part, bool includePart, const Case& caseMode) const
{
    const size_t p = findLast(text, part.text, caseMode);
    if (p == npos)
        return String();
    return SubString(0, includePart ? p + part.text.size() : p);
}

String String::UpToFirstOccurrenceOf(char c, bool includeChar, const Case& caseMode) const
{
    const long long p = IndexOfFirstOccurence(c, caseMode);
    if (p < 0)
        return String();
    return SubString(0, static_cast<unsigned long>(includeChar ? p + 1 : p));
}

String String::GetFirstQuotedSubString(char quote) const
{
    const size_t opening = text.find(quote);
    if (opening == npos)
        return String();
    const size_t closing = text.find(quote, opening + 1);
    if (closing == npos)
        return String();
    // Both quotes stay in the result: in say "hi" now they stand at 4 and 7, so 7 - 4 + 1 = 4
    // bytes are taken. An opening quote without a closing one gives the empty text.
    return String(text.substr(opening, closing - opening + 1));
}

//==============================================================================
String String::TrimCharactersAtEnd(char c) const
{
    // At most one character goes: trimming '/' from "a//" leaves "a/". The overload taking a text
    // repeats until the suffix no longer matches.
    String copy(*this);
    if (copy.EndsWith(c))
        copy.text.pop_back();
    return copy;
}

String String::TrimCharactersAtEnd(const String& suffix) const
{
    String copy(*this);
    // Each pass removes at least one byte, because EndsWith refuses an empty suffix, so the loop
    // ends. Working on a copy keeps suffix intact even when it is this very string.
    while (copy.EndsWith(suffix))
        copy.text.resize(copy.text.size() - suffix.text.size());
    return copy;
}

void String::RemoveLastCharacter() noexcept
{
    if (!text.empty())
        text.pop_back();
}

void String::RemoveFirstCharacters(unsigned int n) noexcept
{
    // The count is limited to the size, so asking for more than there is empties the text.
    text.erase(0, std::min<size_t>(n, text.size()));
}

void String::RemoveLastCharacters(unsigned int n) noexcept
{
    text.resize(text.size() - std::min<size_t>(n, text.size()));
}

void String::RemoveFirstAndLastCharacter() noexcept
{
    // A single character is both first and last, so it is removed once and the text becomes empty;
    // the two removals below need at least two bytes.
    if (text.size() < 2)
    {
        text.clear();
        return;
    }
    text.pop_back();
    text.erase(0, 1);
}

void String::RemoveLastOccurence(const String& part, const Case& caseMode)
{
    const size_t p = findLast(text, part.text, caseMode);
    if (p != npos)
        text.erase(p, part.text.size());
}

void String::RemoveAllOccurence(char c)
{
    Replace(String(std::string(1, c)), String());
}

void String::RemoveLeadingSpaces()
{
    size_t start = 0;
    while (start < text.size() && Ascii::IsWhitespace(text[start]))
        ++start;
    // One erase after the scan moves the remaining bytes once instead of once per blank.
    text.erase(0, start);
}

void String::RemoveTrailingSpaces() noexcept
{
    while (!text.empty() && Ascii::IsWhitespace(text.back()))
        text.pop_back();
}

void String::RemoveLeadingAndTrailingSpaces()
{
    RemoveLeadingSpaces();
    RemoveTrailingSpaces();
}

void String::Replace(const String& from, const String& to)
{
    if (from.text.empty())
        return;
    // Copies guard against from or to being this very string.
    const std::string pattern(from.text);
    const std::string replacement(to.text);
    // The search resumes after the inserted text, which is never scanned again, so replacing "a"
    // by "aa" ends. With an empty replacement it resumes at the same position and catches adjacent
    // occurrences, but not one formed with bytes further left: removing "ab" from "aabb" leaves
    // "ab".
    for (size_t p = text.find(pattern); p != npos; p = text.find(pattern, p + replacement.size()))
        text.replace(p, pattern.size(), replacement);
}

String String::Replacing(const String& from, const String& to) const
{
    String copy(*this);
    copy.Replace(from, to);
    return copy;
}

void String::Replace(char from, char to) noexcept
{
    std::replace(text.begin(), text.end(), from, to);
}

String String::Replacing(char from, char to) const
{
    String copy(*this);
    copy.Replace(from, to);
    return copy;
}

//==============================================================================
String String::PaddedWith(unsigned long width, const String& pad) const
{
    String copy(*this);
    if (pad.text.empty() || width < text.size())
        return copy;
    // Only whole pads are added, so the result may stay short of the width but never exceeds it:
    // "abc" padded to 10 with "--" gets 7 / 2 = 3 pads and ends at 9 bytes. The test above keeps
    // the subtraction from wrapping.
    const size_t count = (width - text.size()) / pad.text.size();
    for (size_t i = 0; i < count; ++i)
        copy.text.append(pad.text);
    return copy;
}

String String::Centered(unsigned long width) const
{
    String trimmed(*this);
    trimmed.RemoveLeadingAndTrailingSpaces();
    const size_t length = trimmed.text.size();
    if (width < length)
        return trimmed;
    // An odd blank goes to the back: "abc" in a width of 8 leaves 5 blanks, 2 in front and 3
    // behind. A trimmed text longer than the width was returned above, uncut.
    const size_t front = (width - length) / 2;
    const size_t back = width - length - front;
    return String(std::string(front, ' ') + trimmed.text + std::string(back, ' '));
}

void String::MakeLowerCase() noexcept
{
    for (char& c : text)
        c = Ascii::ToLower(c);
}

String String::ToLowerCase() const
{
    return String(lowered(text));
}
} // namespace kel
