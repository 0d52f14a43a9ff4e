/*
 * Checks splitting, sorting, editing and comparing of string arrays, and the replace-by-key rule
 * of the pair array. Fixed tables state the expected items, while the quote-aware split and the
 * sort are also run against simple reference versions written here, on pseudo-random input from
 * fixed seeds. The references define behaviour down to the order of equal sort keys, so a change
 * that merely gives another valid sort order fails.
 */
#include "text/KelStringArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <sstream>
#include <string>
#include <vector>

using kel::Case;
using kel::String;
using kel::StringArray;
using kel::StringPairArray;

namespace
{
// Turns an array into plain strings, so that a failed comparison prints the items themselves.
std::vector<std::string> items(const StringArray& array)
{
    std::vector<std::string> result;
    for (unsigned long i = 0; i < array.Size(); ++i)
        result.push_back(array[i].GetStdString());
    return result;
}

using Items = std::vector<std::string>;

/** The sort as written, on string copies: the order every listing must reproduce. */
void referenceSort(std::vector<std::string>& v, std::vector<unsigned long>& p, long lo, long hi, Case mode)
{
    // Ranges of no or one element end the recursion. The bounds are signed because a pivot that
    // lands at index 0 makes the left range end at -1.
    if (lo >= hi)
        return;
    const auto below = [mode](const std::string& a, const std::string& b) {
        // The comparison is the library's own, so this reference checks the sequence of moves and
        // the resulting order, not the rules for comparing two texts.
        return String(a.c_str()).CompareLexicographically(String(b.c_str()), mode) < 0;
    };
    // The first element is the pivot. Lifting it and the last element out leaves a free slot at
    // each end, and each step fills one of them and takes the neighbour next to it. For b, c, a: a
    // goes to slot 0, c is taken from slot 1 and goes to slot 2, and b drops into slot 1.
    const std::string pivot = v[lo];
    // The original positions move in step with the texts, so p ends up as the permutation that
    // sorts the input.
    const unsigned long pivotIndex = p[lo];
    std::string moving = v[hi];
    unsigned long movingIndex = p[hi];
    long left = lo;
    long right = hi;
    while (left < right)
    {
        // Strictly below: a key equal to the pivot goes to its right, whichever side it came from.
        // This is what makes the order of equal keys particular to this algorithm.
        if (below(moving, pivot))
        {
            v[left] = moving;
            p[left] = movingIndex;
            // In the last step this reads the remaining free slot, which holds a stale copy. The
            // value is not used, since the loop ends and the pivot overwrites that slot.
            moving = v[left + 1];
            movingIndex = p[left + 1];
            ++left;
        }
        else
        {
            v[right] = moving;
            p[right] = movingIndex;
            moving = v[right - 1];
            movingIndex = p[right - 1];
            --right;
        }
    }
    v[left] = pivot;
    p[left] = pivotIndex;
    referenceSort(v, p, lo, left - 1, mode);
    referenceSort(v, p, left + 1, hi, mode);
}
} // namespace

TEST(StringArraySplit, SplitsOnBytesAndTexts)
{
    struct Row
    {
        const char* text;
        const char* separator;
        bool keepEmpty;
        Items expected;
    };
    // With keepEmpty off, empty pieces are dropped except the last, so ",," gives one empty item
    // instead of three. An empty text gives no items in either mode, and an empty separator leaves
    // the text in one piece.
    const Row rows[] = {
        {"a b  c", " ", false, {"a", "b", "c"}},
        {"a b  c", " ", true, {"a", "b", "", "c"}},
        {"a,,b,", ",", true, {"a", "", "b", ""}},
        {"a,,b,", ",", false, {"a", "b", ""}}, // the last piece stays, even empty
        {"a,b,", ",", false, {"a", "b", ""}},
        {",a", ",", false, {"a"}},
        {",,", ",", false, {""}},
        {",,", ",", true, {"", "", ""}},
        {"a,,,b", ",", false, {"a", "b"}},
        {"a", ",", false, {"a"}},
        {"", ",", true, {}},
        {"", ",", false, {}},
        {"a::b", "::", false, {"a", "b"}},
        {"::a", "::", true, {"", "a"}},
        {"a:::b", "::", true, {"a", ":b"}}, // occurrences do not overlap
        {"a::", "::", false, {"a", ""}},
        {"abc", "", false, {"abc"}},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(items(StringArray::SplitString(String(row.text), String(row.separator), row.keepEmpty)), row.expected)
            << '"' << row.text << "\" on \"" << row.separator << '"';
        // Separators of one byte are run through the char overload as well, which must give the
        // same items as the text overload.
        if (std::string(row.separator).size() == 1)
        {
            EXPECT_EQ(items(StringArray::SplitString(String(row.text), row.separator[0], row.keepEmpty)), row.expected)
                << '"' << row.text << '"';
        }
    }
}

TEST(StringArraySplit, KeepsQuotedRunsTogether)
{
    struct Row
    {
        const char* text;
        char quote;
        Items expected;
    };
    // Quoted items keep their quote bytes, so an empty run still counts as the item "". The quote
    // byte is chosen per call: with the double quote chosen, 'x y' is split at its blank like any
    // other text.
    const Row rows[] = {
        {"/foo 1 \"two words\" 3", '"', {"/foo", "1", "\"two words\"", "3"}},
        {"a \"b c", '"', {"a", "\"b", "c"}}, // one quote byte forms no quoted run
        {"   ", '"', {}},
        {"", '"', {}},
        {"x\"a b\" y", '"', {"\"a b\"", "y"}}, // bytes glued before the quote belong to no item
        {"\"\" a", '"', {"\"\"", "a"}},
        {"a\tb c", '"', {"a\tb", "c"}}, // only 0x20 separates
        {"  a   b  ", '"', {"a", "b"}},
        {"'x y' z", '\'', {"'x y'", "z"}},
        {"'x y' z", '"', {"'x", "y'", "z"}},
        {"\"a\"\"b\"", '"', {"\"a\"", "\"b\""}},
        {"/m \"a\" \"\tb c\"", '"', {"/m", "\"a\"", "\"\tb c\""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(items(StringArray::SplitListPreservingQuotedText(String(row.text), row.quote)), row.expected)
            << row.text;
}

namespace
{
/** The split as its steps describe it, on a rest that loses its head at every item. */
Items stepByStepSplit(std::string rest, char quote)
{
    // Strips six white-space bytes from both ends. A text of nothing else becomes empty, which
    // lets the caller drop it.
    const auto trimmed = [](std::string t) {
        const char* const white = " \t\n\v\f\r";
        const size_t first = t.find_first_not_of(white);
        if (first == std::string::npos)
            return std::string();
        return t.substr(first, t.find_last_not_of(white) - first + 1);
    };
    Items result;
    while (!rest.empty())
    {
        size_t opening = rest.find(quote);
        const size_t closing = opening == std::string::npos ? opening : rest.find(quote, opening + 1);
        // Without a closing quote the opening one is treated as an ordinary byte, so the text
        // around it is split at blanks.
        if (closing == std::string::npos)
            opening = std::string::npos;
        const size_t blank = rest.find(' ');
        std::string item;
        // A quoted run is taken when it opens before the next blank. In x"a b" y the quote is at 1
        // and the blank at 3, so the item is "a b" and everything up to the closing quote at 5 is
        // erased, the x included.
        if (opening != std::string::npos && (blank == std::string::npos || blank >= opening))
        {
            item = rest.substr(opening, closing - opening + 1);
            rest.erase(0, closing + 1);
        }
        else if (blank != std::string::npos)
        {
            // White space at the ends goes, but a tab inside the item stays, because the split
            // itself looks for blanks and quotes.
            item = trimmed(rest.substr(0, blank + 1));
            rest.erase(0, blank + 1);
        }
        else
        {
            item = trimmed(rest);
            rest.clear();
        }
        // Leading or repeated blanks yield empty pieces, which are skipped here.
        if (!trimmed(item).empty())
            result.push_back(item);
    }
    return result;
}
} // namespace

TEST(StringArraySplit, OnePassGivesTheItemsOfTheStepByStepSplit)
{
    // Texts of blanks, quotes, tabs and letters, where the searches kept from one item to the
    // next matter: a quote or blank found ahead, passed, or never found again.
    const char alphabet[] = {' ', '"', '"', 'a', 'b', '\t', ' ', '\''};
    // A fixed seed gives the same 20000 texts on every run, so a failure can be repeated.
    unsigned int seed = 12345;
    for (int n = 0; n < 20000; ++n)
    {
        seed = seed * 1103515245u + 12345u;
        std::string text;
        // Lengths run from 0 to 16. The bytes are picked from the high bits of r, as the low bits
        // of such a generator repeat after a few steps. Quote and blank stand twice in the
        // alphabet and so come up more often.
        for (unsigned int length = (seed >> 16) % 17, r = seed; text.size() < length; r = r * 69069u + 1u)
            text.push_back(alphabet[(r >> 24) % sizeof(alphabet)]);
        for (const char quote : {'"', '\''})
            ASSERT_EQ(items(StringArray::SplitListPreservingQuotedText(String(text), quote)), stepByStepSplit(text, quote))
                << '[' << text << "] quote " << quote;
    }
}

TEST(StringArraySort, OrdersLikeTheHolePartitionQuicksort)
{
    struct Row
    {
        Items input;
        Case mode;
        Items sorted;
    };
    // The order of equal keys follows from the partition. For x, a, _a, b the first pass gives b,
    // a, _a, x; the next has b as pivot and moves _a to the front, giving _a, a, b. The two equal
    // keys have changed places, and the last pass leaves them so.
    const Row rows[] = {
        {{"b", "A", "c"}, Case::Insensitive, {"A", "b", "c"}},
        {{"b", "A", "c"}, Case::Sensitive, {"A", "b", "c"}},
        {{"_b", "a"}, Case::Sensitive, {"a", "_b"}},
        {{"B", "a"}, Case::Sensitive, {"B", "a"}},
        {{"B", "a"}, Case::Insensitive, {"a", "B"}},
        // Equal keys (leading punctuation is ignored): a stable sort would keep their order.
        {{"a", "_a", "-a", " a"}, Case::Sensitive, {"a", "_a", "-a", " a"}},
        {{"x", "a", "_a", "b"}, Case::Sensitive, {"_a", "a", "b", "x"}},
        {{"x", "_a", "a", "b"}, Case::Sensitive, {"a", "_a", "b", "x"}},
        {{}, Case::Sensitive, {}},
        {{"only"}, Case::Sensitive, {"only"}},
    };
    for (const auto& row : rows)
    {
        StringArray array = StringArray::FromCArray(row.input);
        array.SortAlphabetically(row.mode);
        EXPECT_EQ(items(array), row.sorted);
    }

    StringArray cab = StringArray::FromCArray({"c", "a", "b"});
    // Entry k names the original position of the item that sorts to place k: a was at 1, b at 2
    // and c at 0.
    EXPECT_EQ(cab.GetIndicesToSortIntoAlphabeticalOrder(Case::Sensitive).GetItems(),
              (std::vector<unsigned long>{1, 2, 0}));
    EXPECT_EQ(items(cab), (Items{"c", "a", "b"})); // unchanged
    EXPECT_TRUE(StringArray().GetIndicesToSortIntoAlphabeticalOrder(Case::Sensitive).IsEmpty());
    EXPECT_EQ(StringArray::FromCArray({"z"}).GetIndicesToSortIntoAlphabeticalOrder(Case::Sensitive).GetItems(),
              (std::vector<unsigned long>{0}));
}

TEST(StringArraySort, MatchesTheAlgorithmOnManyEqualKeys)
{
    // Few distinct keys under many spellings: the order of equal keys shows any other sort.
    const char* spellings[] = {"a", "_a", "A", "-a", "b", "B", "(b", "c", " c", "1", "#1", "10"};
    unsigned int seed = 7;
    for (int round = 0; round < 40; ++round)
    {
        std::vector<std::string> input;
        // Sizes run from 1 to 23 and the texts come from 12 spellings, so equal keys are frequent
        // in the larger rounds.
        const int n = 1 + round % 23;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            input.push_back(spellings[(seed >> 16) % 12]);
        }
        for (Case mode : {Case::Sensitive, Case::Insensitive})
        {
            std::vector<std::string> expected = input;
            std::vector<unsigned long> p(input.size());
            // Starts as the identity, so that after the reference sort each entry names the
            // position its text came from.
            for (unsigned long i = 0; i < p.size(); ++i)
                p[i] = i;
            referenceSort(expected, p, 0, static_cast<long>(expected.size()) - 1, mode);

            StringArray array = StringArray::FromCArray(input);
            // The indices have to be asked for before the sort below, which reorders the array
            // they refer to.
            EXPECT_EQ(array.GetIndicesToSortIntoAlphabeticalOrder(mode).GetItems(), p);
            array.SortAlphabetically(mode);
            EXPECT_EQ(items(array), expected);
        }
    }
}

TEST(StringArrayContents, EditsAndQueries)
{
    StringArray array(3);
    EXPECT_EQ(items(array), (Items{"", "", ""}));
    array[1] = String("x");
    array.PushBack(String(" y "));
    // Three empty items and the one pushed make four, so index 4 is just past the end and nothing
    // is removed.
    EXPECT_FALSE(array.Remove(4));
    EXPECT_TRUE(array.Remove(0));
    EXPECT_EQ(items(array), (Items{"x", "", " y "}));
    array.Resize(5);
    EXPECT_EQ(array.Size(), 5u);
    array.Resize(2);
    EXPECT_EQ(items(array), (Items{"x", ""}));

    StringArray blanks = StringArray::FromCArray({"", " ", "x", "\t\n", ""});
    // A copy, so that both modes work on the same input: without the flag just the zero-length
    // items go, with it the blank ones go too.
    StringArray keepBlank = blanks;
    keepBlank.RemoveEmptyStrings(false);
    EXPECT_EQ(items(keepBlank), (Items{" ", "x", "\t\n"}));
    blanks.RemoveEmptyStrings(true);
    EXPECT_EQ(items(blanks), (Items{"x"}));

    StringArray padded = StringArray::FromCArray({" a ", "\tb", "c"});
    padded.RemoveLeadingAndTrailingSpacesForEachItem();
    EXPECT_EQ(items(padded), (Items{"a", "b", "c"}));

    const StringArray words = StringArray::FromCArray({"Alpha", "beta", "alpha"});
    // The first match wins, so the answer depends on the mode: the exact spelling is at 2, while
    // ignoring case already finds "Alpha" at 0.
    EXPECT_EQ(words.IndexOf(String("alpha"), Case::Sensitive), 2);
    EXPECT_EQ(words.IndexOf(String("ALPHA"), Case::Insensitive), 0);
    EXPECT_EQ(words.IndexOf(String("gamma"), Case::Insensitive), -1);
    EXPECT_TRUE(words.Contains(String("BETA"), Case::Insensitive));
    EXPECT_FALSE(words.Contains(String("BETA"), Case::Sensitive));
    EXPECT_FALSE(StringArray::FromCArray({"", " \t"}).ContainsNonWhitespaceCharactersItem());
    EXPECT_TRUE(StringArray::FromCArray({"", " x"}).ContainsNonWhitespaceCharactersItem());

    EXPECT_EQ(StringArray::FromCArray({"a", "b"}).Flattened(String(", ")).GetStdString(), "a, b");
    EXPECT_EQ(StringArray::FromCArray({"a"}).Flattened(String(", ")).GetStdString(), "a");
    EXPECT_EQ(StringArray().Flattened(String(", ")).GetStdString(), "");

    const StringArray files = StringArray::FromCArray({"/a/x.wav", "/b/x.WAV", "/a/y.txt"});
    // An item has to contain each of the given texts to stay. No texts at all therefore keep
    // everything, whereas an empty text counts as contained in nothing and leaves no items.
    EXPECT_EQ(items(files.RetainItemsContainingEach(StringArray::FromCArray({"/a", ".wav"}), Case::Sensitive)),
              (Items{"/a/x.wav"}));
    EXPECT_EQ(items(files.RetainItemsContainingEach(StringArray::FromCArray({".wav"}), Case::Insensitive)),
              (Items{"/a/x.wav", "/b/x.WAV"}));
    EXPECT_EQ(items(files.RetainItemsContainingEach(StringArray(), Case::Sensitive)), items(files));
    EXPECT_EQ(items(files.RetainItemsContainingEach(StringArray::FromCArray({""}), Case::Sensitive)), Items{});

    std::ostringstream out;
    out << StringArray::FromCArray({"a", "", "b"});
    // Each item is ended by a newline, the last and the empty ones included, and an empty array
    // writes nothing.
    EXPECT_EQ(out.str(), "a\n\nb\n");
    std::ostringstream none;
    none << StringArray();
    EXPECT_EQ(none.str(), "");
}

TEST(StringArrayContents, CopiesAreDeepAndComparable)
{
    StringArray a = StringArray::FromCArray({"a", "b", "c"});
    StringArray b(a);
    b[0] = String("z");
    EXPECT_EQ(a[0].GetStdString(), "a");
    EXPECT_TRUE(a != b);

    StringArray shorter = StringArray::FromCArray({"q"});
    // Assignment is tried onto a smaller and onto a larger array, since the target has to take
    // over the size as well as the items.
    shorter = a;
    EXPECT_TRUE(shorter == a);
    StringArray longer = StringArray::FromCArray({"1", "2", "3", "4", "5"});
    longer = a;
    EXPECT_EQ(items(longer), items(a));

    StringArray& same = a;
    a = same; // must not delete before copying
    EXPECT_EQ(items(a), (Items{"a", "b", "c"}));

    EXPECT_FALSE(StringArray::FromCArray({"a"}) == StringArray::FromCArray({"A"}));
    EXPECT_FALSE(StringArray::FromCArray({"a"}) == StringArray::FromCArray({"a", "a"}));
    EXPECT_TRUE(StringArray() == StringArray());

    StringArray moved(std::move(b));
    EXPECT_EQ(items(moved), (Items{"z", "b", "c"}));
}

TEST(StringArrayContents, PushBackAlongsideUndoesTheTextWhenThePartnerFails)
{
    StringArray keys = StringArray::FromCArray({"a"});
    std::vector<int> values{1};
    keys.PushBackAlongside(String("b"), [&] { values.push_back(2); });
    // The text and its partner are added together or not at all: when the callback throws, the
    // text is taken back and the exception still reaches the caller. Otherwise keys and values
    // would differ in length from then on.
    EXPECT_THROW(keys.PushBackAlongside(String("c"), [] { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ(items(keys), (Items{"a", "b"}));
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

TEST(StringPairArray, SetReplacesTheFirstMatchingKey)
{
    StringPairArray pairs;
    pairs.Set(String("key"), String("1"));
    // Keys match without regard to case. The existing entry keeps its position and its first
    // spelling, "key", and takes just the new value.
    pairs.Set(String("Key"), String("2"));
    ASSERT_EQ(pairs.Size(), 1u);
    EXPECT_EQ(pairs.GetKey(0).GetStdString(), "key");
    EXPECT_EQ(pairs.GetValue(0).GetStdString(), "2");

    pairs.Set(String("/other"), String("x"));
    pairs.Set(String("KEY"), String("3"));
    ASSERT_EQ(pairs.Size(), 2u);
    EXPECT_EQ(pairs.GetKey(1).GetStdString(), "/other");
    EXPECT_EQ(pairs.GetValue(0).GetStdString(), "3");

    StringPairArray copy(pairs);
    copy.Set(String("/other"), String("y"));
    EXPECT_EQ(pairs.GetValue(1).GetStdString(), "x");
    EXPECT_EQ(copy.GetValue(1).GetStdString(), "y");
}
