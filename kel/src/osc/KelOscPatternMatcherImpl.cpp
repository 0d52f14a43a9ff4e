/*
 * Walks the pattern once, one element at a time, while tracking the text offsets that the part
 * read so far can reach. An element reads the current position set and fills the next, then the
 * two change places. The helpers for '*', '[' and '{' add offsets or give the verdict for one
 * element. The text matches if its end is among the offsets left when the pattern is used up, or
 * at once when a '*' comes last.
 */
#include "osc/KelOscPatternMatcherImpl.h"

#include <utility>
#include <vector>

namespace kel
{
namespace
{
unsigned int readAndAdvance(const char*& p, const char* end) noexcept
{
    // The decoder is not told the end, so a sequence cut off there can carry p beyond it; the
    // clamp keeps offsets inside the position sets.
    const unsigned int c = CharPointer_UTF8::ReadAndAdvance(p);
    if (p > end)
        p = end;
    return c;
}

/** The position of the first character c at or after p, decoding as the matcher reads; null when absent. */
const char* findChar(const char* p, const char* end, unsigned int c) noexcept
{
    while (p < end)
    {
        const char* here = p;
        if (readAndAdvance(p, end) == c)
            return here;
    }
    return nullptr;
}
} // namespace

//==============================================================================
/** The text positions (byte offsets, end included) reached so far: a bit set kept on the
    stack for short texts. */
class OscPatternMatcherImpl::PositionSet
{
public:
    // A text of 511 bytes has 512 positions and fills the eight local words; one more byte moves
    // the set to the heap.
    explicit PositionSet(unsigned long numPositions) : numWords((numPositions + 63) / 64)
    {
        if (numWords <= numLocalWords)
        {
            words = local;
        }
        else
        {
            heap.resize(numWords);
            words = heap.data();
        }
        ClearAll();
    }

    // A copy's words would still point into the other set's storage.
    PositionSet(const PositionSet&) = delete;
    PositionSet& operator=(const PositionSet&) = delete;

    void Set(unsigned long i) noexcept { words[i >> 6] |= std::uint64_t(1) << (i & 63); }
    bool Test(unsigned long i) const noexcept { return (words[i >> 6] >> (i & 63)) & 1; }

    void ClearAll() noexcept
    {
        for (unsigned long w = 0; w < numWords; ++w)
            words[w] = 0;
    }

    bool IsEmpty() const noexcept
    {
        for (unsigned long w = 0; w < numWords; ++w)
            if (words[w] != 0)
                return false;
        return true;
    }

    /** The smallest position; the set must not be empty. */
    unsigned long First() const noexcept
    {
        unsigned long w = 0;
        while (words[w] == 0)
            ++w;
        return w * 64 + static_cast<unsigned long>(__builtin_ctzll(words[w]));
    }

    template <typename Function>
    void ForEach(Function&& function) const
    {
        for (unsigned long w = 0; w < numWords; ++w)
        {
            std::uint64_t bits = words[w];
            while (bits != 0)
            {
                function(w * 64 + static_cast<unsigned long>(__builtin_ctzll(bits)));
                // Clears the lowest set bit: binary 1100 becomes 1000.
                bits &= bits - 1;
            }
        }
    }

private:
    static constexpr unsigned long numLocalWords = 8;

    unsigned long numWords;
    std::uint64_t local[numLocalWords];
    std::vector<std::uint64_t> heap;
    std::uint64_t* words = nullptr;
};

//==============================================================================
bool OscPatternMatcherImpl::match(CharPointer_UTF8 pattern, CharPointer_UTF8 patternEnd, CharPointer_UTF8 text,
                                  CharPointer_UTF8 textEnd)
{
    const char* p = pattern.GetAddress();
    const char* const pe = patternEnd.GetAddress();
    const char* const t0 = text.GetAddress();
    const char* const te = textEnd.GetAddress();
    const auto length = static_cast<unsigned long>(te - t0);

    // One more than the bytes, as the end is a position too: an empty text still has position 0.
    PositionSet first(length + 1);
    PositionSet second(length + 1);
    PositionSet* current = &first;
    PositionSet* next = &second;
    current->Set(0);

    while (p < pe)
    {
        // No offset left means no match, and First needs a set that is not empty.
        if (current->IsEmpty())
            return false;

        const unsigned int c = readAndAdvance(p, pe);
        next->ClearAll();

        switch (c)
        {
        case '*':
            // A last '*' takes the rest of the text, even an empty rest, from an offset known to
            // exist.
            if (p == pe)
                return true;
            matchAnyOrNoChars(*current, *next, t0, te);
            break;

        case '?':
            current->ForEach([&](unsigned long i) {
                const char* q = t0 + i;
                // An offset at the end has no character to take and drops out; others advance by
                // the character's bytes, for instance by 2 for U+00E9.
                if (q < te)
                {
                    readAndAdvance(q, te);
                    next->Set(static_cast<unsigned long>(q - t0));
                }
            });
            break;

        case '[':
        {
            // The first ']' closes, so "[]a]" is an empty set followed by the literals 'a' and
            // ']'; without one no text matches.
            const char* const close = findChar(p, pe, ']');
            if (close == nullptr)
                return false;
            current->ForEach([&](unsigned long i) {
                const char* q = t0 + i;
                const bool hasChar = q < te;
                const unsigned int textChar = hasChar ? readAndAdvance(q, te) : 0;
                switch (matchInsideCharSet(p, close, hasChar, textChar))
                {
                case SetResult::fail:
                    break;
                case SetResult::continueWithoutConsuming:
                    next->Set(i);
                    break;
                case SetResult::continueConsuming:
                    next->Set(static_cast<unsigned long>(q - t0));
                    break;
                }
            });
            p = close;
            readAndAdvance(p, pe);
            break;
        }

        case '{':
        {
            const char* const close = findChar(p, pe, '}');
            if (close == nullptr)
                return false;
            matchInsideStringSet(p, close, *current, *next, t0, te);
            p = close;
            readAndAdvance(p, pe);
            break;
        }

        default:
            current->ForEach([&](unsigned long i) {
                const char* q = t0 + i;
                if (q < te && readAndAdvance(q, te) == c)
                    next->Set(static_cast<unsigned long>(q - t0));
            });
            break;
        }

        std::swap(current, next);
    }

    // The whole text must be used: "ab" against "abc" reaches 2, not 3.
    return current->Test(length);
}

//==============================================================================
void OscPatternMatcherImpl::matchAnyOrNoChars(const PositionSet& from, PositionSet& to, const char* text,
                                              const char* textEnd)
{
    // Every run from a reached position is tried, shortest first, but never from the end of
    // the text: the union is each position from the first reached one to the last character.
    const char* q = text + from.First();
    while (q < textEnd)
    {
        // For "abc" from offset 1 this sets 1 and 2 but not 3; in the same way "a**" does not
        // match "a".
        to.Set(static_cast<unsigned long>(q - text));
        readAndAdvance(q, textEnd);
    }
}

OscPatternMatcherImpl::SetResult OscPatternMatcherImpl::matchInsideCharSet(const char* setBegin, const char* setEnd,
                                                                           bool hasChar,
                                                                           unsigned int textChar) noexcept
{
    // One pass over the members: lastMember is the lower bound a following '-' builds on, and
    // found tells whether the character was listed. The scan goes on after a hit, because a bad
    // range further on still fails the match at this offset.
    bool negated = false;
    bool setIsEmpty = true;
    bool found = false;
    unsigned int lastMember = 0;

    const char* s = setBegin;
    while (s < setEnd)
    {
        const unsigned int c = readAndAdvance(s, setEnd);
        // Negates once, before the first member: the second '!' of "[!!a]" is a member.
        if (c == '!' && setIsEmpty && !negated)
        {
            negated = true;
        }
        else if (c == '-')
        {
            // The character after '-' is left in place: the loop reads it again as a member.
            if (!addCharRangeToSet(s, setEnd, hasChar, textChar, setIsEmpty, lastMember, found))
                return SetResult::fail;
        }
        else
        {
            setIsEmpty = false;
            lastMember = c;
            found = found || (hasChar && c == textChar);
        }
    }

    // Tested before hasChar, so an empty set passes at the end of the text too: "a[]" matches "a".
    if (setIsEmpty)
        return SetResult::continueWithoutConsuming;
    // Without this a negated set would succeed with no character to take.
    if (!hasChar)
        return SetResult::fail;
    // For "[!a-c]", 'b' is found and fails, while 'd' is not found and is consumed.
    return found != negated ? SetResult::continueConsuming : SetResult::fail;
}

bool OscPatternMatcherImpl::addCharRangeToSet(const char* next, const char* setEnd, bool hasChar,
                                              unsigned int textChar, bool& setIsEmpty, unsigned int& lastMember,
                                              bool& found) noexcept
{
    if (!hasChar)
        return false;

    if (next >= setEnd)
    {
        // '-' just before the closing ']' is literal.
        setIsEmpty = false;
        lastMember = '-';
        found = found || textChar == '-';
        return true;
    }

    // Moves this method's own copy of the pointer, so the caller reads the same character again.
    const unsigned int end = readAndAdvance(next, setEnd);
    // A range needs a member before it: "[-c]" fails, as does a range ending in ',' or a brace.
    if (end == ',' || end == '{' || end == '}' || setIsEmpty)
        return false;

    // The lower end was already compared as a member. In "c-a" the range adds nothing, and 'a'
    // then counts as a member of its own.
    if (end > lastMember)
    {
        found = found || (textChar > lastMember && textChar <= end);
        lastMember = end;
    }
    return true;
}

void OscPatternMatcherImpl::matchInsideStringSet(const char* setBegin, const char* setEnd, const PositionSet& from,
                                                 PositionSet& to, const char* text, const char* textEnd)
{
    // Alternatives are not exclusive: "{a,ab}" on "abc" from 0 reaches both 1 and 2, and what
    // follows decides.
    from.ForEach([&](unsigned long i) {
        const char* const t = text + i;
        const char* alt = setBegin;
        for (;;)
        {
            const char* altEnd = findChar(alt, setEnd, ',');
            // With no comma left the alternative runs up to the '}'; it may be empty, as in
            // "{a,}", and then reaches the offset it began at.
            const bool isLast = altEnd == nullptr;
            if (isLast)
                altEnd = setEnd;

            if (const char* const after = matchStringSet(alt, altEnd, t, textEnd))
                to.Set(static_cast<unsigned long>(after - text));

            if (isLast)
                break;
            alt = altEnd;
            readAndAdvance(alt, setEnd);
        }
    });
}

const char* OscPatternMatcherImpl::matchStringSet(const char* alt, const char* altEnd, const char* t,
                                                  const char* textEnd) noexcept
{
    // Wildcards in an alternative are compared as plain characters. An alternative that finishes
    // exactly at textEnd still matches.
    while (alt < altEnd)
    {
        if (t >= textEnd)
            return nullptr;
        if (readAndAdvance(alt, altEnd) != readAndAdvance(t, textEnd))
            return nullptr;
    }
    return t;
}
} // namespace kel
