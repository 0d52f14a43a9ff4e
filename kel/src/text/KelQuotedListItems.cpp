/*
 * Steps through a blank-separated list, giving one byte range for each successful call of Next.
 * The remembered positions of the next blank and the next quote pair decide whether a plain word
 * or a quoted run comes next. Each is searched for again only once start has passed it, and a
 * result of none is final.
 */
#include "text/KelQuotedListItems.h"

#include "text/KelCase.h"

#include <cstring>

namespace kel
{
std::size_t QuotedListItems::find(char c, std::size_t from) const noexcept
{
    // Also keeps end - from from wrapping round when an opening quote is the last byte.
    if (from >= end)
        return none;
    const void* found = std::memchr(text + from, c, end - from);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : none;
}

bool QuotedListItems::Next(std::size_t& from, std::size_t& to) noexcept
{
    while (start < end)
    {
        if (!blankKnown || (blank != none && blank < start))
        {
            blank = find(' ', start);
            blankKnown = true;
        }
        if (!quotesKnown || (opening != none && opening < start))
        {
            opening = find(quote, start);
            closing = opening == none ? none : find(quote, opening + 1);
            // Without a closing quote no quoted run is left: no quote follows the opening one.
            if (closing == none)
                opening = none;
            quotesKnown = true;
        }

        // With a "b c" d, the blank at 1 comes before the quote at 2 and gives [0, 1); then the
        // quote comes before the blank at 4 and gives [2, 7); last comes [8, 9).
        if (opening != none && (blank == none || blank >= opening))
        {
            from = opening;
            to = closing + 1;
            start = to;
            return true;
        }
        from = start;
        to = blank != none ? blank + 1 : end;
        start = to;
        // Consecutive blanks give a range that trims to nothing, and the loop goes on to the next
        // one.
        while (from < to && Ascii::IsWhitespace(text[from]))
            ++from;
        while (to > from && Ascii::IsWhitespace(text[to - 1]))
            --to;
        if (from < to)
            return true;
    }
    return false;
}
} // namespace kel
