#pragma once

#include <cstddef>

namespace kel
{
/**
    The items of a blank-separated list in which a quoted run stays one item with its quotes, as
    StringArray::SplitListPreservingQuotedText gives them, found one after the other in one pass
    over the bytes (which must outlive this object). An item that is not quoted has no white space
    at either end; bytes glued in front of an opening quote belong to no item.
*/
class QuotedListItems
{
public:
    QuotedListItems(const char* bytes, std::size_t numBytes, char quote) noexcept
        : text(bytes), end(numBytes), quote(quote)
    {
    }

    /** The next item's bytes [from, to); false once none is left. */
    bool Next(std::size_t& from, std::size_t& to) noexcept;

private:
    /** The first byte c at or after start, or none. */
    std::size_t find(char c, std::size_t start) const noexcept;

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    const char* const text;
    const std::size_t end;
    const char quote;
    /** Where the rest of the bytes begins. */
    std::size_t start = 0;
    /** The first blank, opening quote and closing quote of the rest, searched for once each and
        kept until the rest moves past them. */
    std::size_t blank = 0;
    std::size_t opening = 0;
    std::size_t closing = 0;
    bool blankKnown = false;
    bool quotesKnown = false;
};
} // namespace kel
