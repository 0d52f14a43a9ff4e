#pragma once

// The words of OSC addresses are pooled for the life of the process (kel::PooledHashedString
// never frees a word), so a fuzzer whose inputs keep bringing new address words grows without
// end, as the Max atoms fuzzer would with new symbols. A run keeps to a budget of distinct
// address words: an input that would bring more is skipped (and not kept in the corpus), and the
// memory of a long run levels off. The words are looked for wherever a reader may take an
// address from the input (every reading the readers make of it, a superset), so none escapes
// the count. The large mode has no budget: its runs are short.

#include "FuzzCheck.h"

#include "text/KelQuotedListItems.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace fuzz_check
{
class AddressWordBudget
{
public:
    /** Whether runs keep to a budget (not in the large mode). */
    static bool Applies() { return LargeBytes() == 0; }

    static constexpr size_t maximumWords = 10000;
    static constexpr size_t maximumBytes = 256 << 10;

    /** Whether the words fit: each one seen before, or room for the new ones (then counted). */
    static bool Admits(const std::vector<std::string>& words)
    {
        static std::unordered_set<std::string> seen;
        static size_t seenBytes = 0;
        std::unordered_set<std::string> fresh;
        size_t freshBytes = 0;
        for (const std::string& word : words)
            if (seen.count(word) == 0 && fresh.insert(word).second)
                freshBytes += word.size();
        if (seen.size() + fresh.size() > maximumWords || seenBytes + freshBytes > maximumBytes)
            return false;
        seen.insert(fresh.begin(), fresh.end());
        seenBytes += freshBytes;
        return true;
    }
};

/** The pieces between the '/' of the first item of a text line, as the line reader takes its
    address (two single quotes taken as double ones). */
inline void AddLineAddressWords(const char* line, size_t size, std::vector<std::string>& words)
{
    std::string text(line, size);
    if (std::count(text.begin(), text.end(), '\'') == 2)
        std::replace(text.begin(), text.end(), '\'', '"');
    kel::QuotedListItems items(text.data(), text.size(), '"');
    size_t from = 0;
    size_t to = 0;
    if (!items.Next(from, to))
        return;
    for (size_t start = from; start <= to;)
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos || end > to)
            end = to;
        if (end > start)
            words.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

/** The address words the text readers may take: the whole text as one line; its lines (cut at
    line feeds and carriage returns, with and without a byte-order mark, one trailing ',' or ';',
    and from after their first ','); and its pieces between commas ("initwith"). */
inline void AddTextAddressWords(const std::string& text, std::vector<std::string>& words)
{
    AddLineAddressWords(text.data(), text.size(), words);
    const auto eachPiece = [&](const char* separators, auto&& onPiece) {
        for (size_t start = 0; start <= text.size();)
        {
            size_t end = text.find_first_of(separators, start);
            if (end == std::string::npos)
                end = text.size();
            onPiece(text.data() + start, end - start);
            start = end + 1;
        }
    };
    eachPiece("\n\r", [&](const char* line, size_t size) {
        for (const size_t skip : {size_t{0}, size_t{3}})
        {
            if (skip > size)
                continue;
            const char* begin = line + skip;
            const size_t length = size - skip;
            for (const size_t cut : {size_t{0}, size_t{1}})
            {
                if (cut > length)
                    continue;
                AddLineAddressWords(begin, length - cut, words);
                const void* comma = std::memchr(begin, ',', length - cut);
                if (comma != nullptr)
                {
                    const char* after = static_cast<const char*>(comma) + 1;
                    AddLineAddressWords(after, static_cast<size_t>(begin + length - cut - after), words);
                }
            }
        }
    });
    eachPiece(",", [&](const char* piece, size_t size) {
        AddLineAddressWords(piece, size, words);
        if (size > 0)
            AddLineAddressWords(piece, size - 1, words);
    });
}

/** The address words the packet reader may take: the pieces between the '/' of the text at the
    start of each message, found through the bundles' element sizes as far as they go. */
inline void AddPacketAddressWords(const char* data, size_t size, std::vector<std::string>& words, int depth = 0)
{
    if (depth > 80)
        return;
    if (size >= 8 && std::memcmp(data, "#bundle", 8) == 0)
    {
        for (size_t at = 16; at + 4 <= size;)
        {
            const auto* b = reinterpret_cast<const unsigned char*>(data + at);
            size_t element = (static_cast<size_t>(b[0]) << 24) | (static_cast<size_t>(b[1]) << 16)
                             | (static_cast<size_t>(b[2]) << 8) | static_cast<size_t>(b[3]);
            at += 4;
            element = std::min(element, size - at);
            AddPacketAddressWords(data + at, element, words, depth + 1);
            at += element;
        }
        return;
    }
    const void* zero = std::memchr(data, 0, size);
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - data) : size;
    for (size_t start = 0; start <= length;)
    {
        const void* slash = std::memchr(data + start, '/', length - start);
        const size_t end = slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - data) : length;
        if (end > start)
            words.emplace_back(data + start, end - start);
        start = end + 1;
    }
}
} // namespace fuzz_check
