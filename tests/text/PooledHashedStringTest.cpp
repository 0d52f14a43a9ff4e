/*
 * Checks the hash kept beside a text, and the arrays of words whose texts live in one process-wide
 * pool keyed by that hash. An array holds hashes, and indexing it yields the pool's own String, so
 * equal words from different arrays are the same object. The pool keeps its entries from one test
 * to the next, which is why the tests on it use words or hashes of their own and compare positions
 * relative to a first insert.
 */
#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"
#include "text/KelPooledHashedStringArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using kel::HashedString;
using kel::PooledHashedString;
using kel::PooledHashedStringArray;
using kel::String;

namespace
{
using Words = std::vector<std::string>;

// Copies the pooled texts out, so that a whole array can be compared with a braced list in one
// expectation.
Words words(const PooledHashedStringArray& array)
{
    Words result;
    for (unsigned long i = 0; i < array.Size(); ++i)
        result.push_back(array[i].GetStdString());
    return result;
}

// The reference value: stored hashes must equal what the standard library gives for the same
// bytes, so a different hash function would fail here.
unsigned long stdHash(std::string_view bytes)
{
    return std::hash<std::string_view>()(bytes);
}
} // namespace

//==============================================================================
TEST(HashedString, HashFollowsTheTextUpToItsFirstNul)
{
    HashedString empty;
    EXPECT_TRUE(empty.GetText().IsEmpty());
    EXPECT_EQ(empty.GetHash(), stdHash(""));

    HashedString h;
    h = String("abc");
    EXPECT_EQ(h.GetText(), "abc");
    EXPECT_EQ(h.GetHash(), stdHash("abc"));

    // Changing the text in place has to renew the hash too, or the object would go on standing for
    // "abc".
    h.Prepend(String("/x/"));
    EXPECT_EQ(h.GetText(), "/x/abc");
    EXPECT_EQ(h.GetHash(), stdHash("/x/abc"));

    // The explicit length is needed because a std::string built from the bare literal would end at
    // the NUL.
    const String withNul(std::string("ab\0cd", 5));
    h = withNul;
    // All five bytes are stored although the hash covers just the "ab" before the NUL, so two
    // different texts can share a hash.
    EXPECT_EQ(h.GetText().GetLength(), 5u);
    EXPECT_EQ(h.GetHash(), stdHash("ab"));
}

TEST(HashedString, AssignmentWithAnEqualHashKeepsTheStoredText)
{
    HashedString h;
    h = String("abc");
    const char* before = h.GetText().GetChars();
    h = String("abc");
    EXPECT_EQ(h.GetText().GetChars(), before);
    EXPECT_EQ(h.GetHash(), stdHash("abc"));

    // Different bytes after a NUL hash alike: the first text stays.
    h = String(std::string("ab\0x", 4));
    h = String(std::string("ab\0y", 4));
    EXPECT_EQ(h.GetText().GetStdString(), std::string("ab\0x", 4));

    // A text with another hash is stored as usual; what holds back an assignment is the equal
    // hash, not the earlier text.
    h = String("abd");
    EXPECT_EQ(h.GetText(), "abd");
    EXPECT_EQ(h.GetHash(), stdHash("abd"));
}

TEST(HashedString, AssigningBytesFollowsTheRulesOfAssigningAText)
{
    // The same texts in turn, as bytes and as texts: the same stored bytes and hashes (an equal
    // hash keeps the stored text), NUL bytes included.
    const std::vector<std::string> texts = {"abc",
                                            "abc",
                                            std::string("ab\0x", 4),
                                            std::string("ab\0y", 4),
                                            "a text longer than the room inside",
                                            "abd",
                                            ""};
    // Both objects live across the whole loop on purpose: whether a step stores its text depends
    // on the hash left by the step before. "ab\0y" is skipped because "ab\0x" came just ahead of
    // it, so the order of the list matters.
    HashedString fromBytes, fromTexts;
    for (const std::string& text : texts)
    {
        fromBytes = std::string_view(text);
        fromTexts = String(text);
        EXPECT_EQ(fromBytes.GetText().GetStdString(), fromTexts.GetText().GetStdString());
        EXPECT_EQ(fromBytes.GetHash(), fromTexts.GetHash());
    }

    // Cleared: the empty text and its hash; bytes that fit the room it kept are copied there.
    fromBytes = std::string_view("a text of more than fifteen bytes");
    const char* const room = fromBytes.GetText().GetChars();
    fromBytes.Clear();
    EXPECT_TRUE(fromBytes.GetText().IsEmpty());
    EXPECT_EQ(fromBytes.GetHash(), stdHash(""));
    fromBytes = std::string_view("another text, a shorter one");
    // The same address shows that Clear kept the buffer and that the new text was copied into it:
    // 27 bytes fit where 33 were stored before.
    EXPECT_EQ(fromBytes.GetText().GetChars(), room);
    EXPECT_EQ(fromBytes.GetText(), "another text, a shorter one");
    EXPECT_EQ(fromBytes.GetHash(), stdHash("another text, a shorter one"));
}

TEST(HashedString, PrecomputedHashIsStoredUnchanged)
{
    // The given hash is taken without being checked against the text, so a caller has to pass the
    // one that belongs to it.
    const HashedString h("text", 12345u);
    EXPECT_EQ(h.GetText(), "text");
    EXPECT_EQ(h.GetHash(), 12345u);
}

//==============================================================================
TEST(PooledHashedStringArray, TokeniseOsc)
{
    // The first byte is dropped whatever it is, so "abc" gives "bc" and "#a/b" gives the same
    // words as "/a/b". Empty words are left out except at the end: "/a/b//" loses its first slash,
    // splits into a, b and two empty words, and keeps the last of them. An empty address gives no
    // words at all.
    const struct
    {
        const char* address;
        Words expected;
    } cases[] = {
        {"", {}},
        {"/a/b/c", {"a", "b", "c"}},
        {"/a//b", {"a", "b"}},
        {"//a", {"a"}},
        {"/a/b/", {"a", "b", ""}},
        {"/a/b//", {"a", "b", ""}},
        {"/", {""}},
        {"x", {""}},
        {"abc", {"bc"}},
        {"#a/b", {"a", "b"}},
        {"/a/b/c/d/e/f/", {"a", "b", "c", "d", "e", "f", ""}},
        {"/dsp/mute", {"dsp", "mute"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(PooledHashedStringArray::TokeniseOsc(String(c.address))), c.expected) << c.address;
}

TEST(PooledHashedStringArray, SplitString)
{
    // The last piece stays even when empty and keepEmpty is false, so "," gives one empty word
    // instead of two. An empty text gives no words in either mode.
    const struct
    {
        const char* text;
        bool keepEmpty;
        Words expected;
    } cases[] = {
        {"", true, {}},
        {"", false, {}},
        {"a,,b", false, {"a", "b"}},
        {"a,,b", true, {"a", "", "b"}},
        {"a,", false, {"a", ""}},
        {",a", false, {"a"}},
        {",a", true, {"", "a"}},
        {",", false, {""}},
        {"a", false, {"a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(PooledHashedStringArray::SplitString(String(c.text), ',', c.keepEmpty)), c.expected)
            << c.text << " keepEmpty " << c.keepEmpty;
}

TEST(PooledHashedStringArray, EqualWordsShareOnePooledText)
{
    const auto first = PooledHashedStringArray::TokeniseOsc(String("/x/y"));
    const auto second = PooledHashedStringArray::TokeniseOsc(String("/y/x/y"));
    // The arrays hold x, y and y, x, y, so index 0 of the first corresponds to index 1 of the
    // second.
    EXPECT_EQ(first.GetHashes()[0], second.GetHashes()[1]);
    EXPECT_EQ(first.GetHashes()[1], second.GetHashes()[2]);
    EXPECT_EQ(first.GetHashes()[1], second.GetHashes()[0]);
    // Addresses are compared here, not texts: both arrays must refer to one stored object.
    EXPECT_EQ(&first[0], &second[1]);
    EXPECT_EQ(&first[1], &second[0]);
    EXPECT_EQ(first.GetHashes()[0], HashedString::HashOf(std::string_view("x")));

    // The pool hands out the same object whichever array asks, and keeps it after the arrays go.
    const String* pooled = &first[0];
    PooledHashedStringArray third;
    third.PushBack("x");
    EXPECT_EQ(&third[0], pooled);
    third.Clear();
    EXPECT_EQ(&PooledHashedString::GetGlobalPool().GetText(HashedString::HashOf(std::string_view("x"))), pooled);
}

TEST(PooledHashedStringArray, UnknownHashGivesTheEmptyText)
{
    auto& pool = PooledHashedString::GetGlobalPool();
    const unsigned long known = HashedString::HashOf(std::string_view("known-word"));
    pool.insert("known-word", known);
    // Shows that the insert took effect, so that the empty results below come from unknown hashes
    // and not from an empty pool.
    EXPECT_EQ(pool.GetText(known), "known-word");
    // Below the smallest, above the largest and between pooled hashes.
    for (unsigned long probe : {0ul, ~0ul, known - 1, known + 1})
        EXPECT_TRUE(pool.GetText(probe).IsEmpty()) << probe;
}

TEST(PooledHashedStringArray, InsertReportsNewAndKnownHashes)
{
    auto& pool = PooledHashedString::GetGlobalPool();
    const std::string word = "insert-reports-new";
    const unsigned long hash = HashedString::HashOf(std::string_view(word));
    // A new hash reports its position, which depends on what earlier tests pooled, so just the
    // sign can be checked. The word must not have been pooled before.
    EXPECT_GE(pool.insert(word, hash), 0);
    // The hash alone decides whether an entry is known. The second text is discarded and the first
    // one stays under that hash.
    EXPECT_EQ(pool.insert("another text, same hash", hash), -1);
    EXPECT_EQ(pool.GetText(hash), word.c_str());
}

TEST(PooledHashedStringArray, InsertReportsTheSortedPositionOfTheNewHash)
{
    // Fresh neighbouring hashes (a fixed odd value: no text of the process hashes to these).
    auto& pool = PooledHashedString::GetGlobalPool();
    const unsigned long base = 0x6a09e667f3bcc908ul;
    // Other entries may lie below these hashes, so this position serves as the origin for the ones
    // that follow.
    const long long first = pool.insert("rank-b", base + 10);
    ASSERT_GE(first, 0);
    // The new entry takes the position of "rank-b" and moves it to first + 1. "rank-d" then lands
    // at first + 2, and "rank-c", whose hash lies between those two, takes first + 2 and moves
    // "rank-d" on to first + 3.
    EXPECT_EQ(pool.insert("rank-a", base + 5), first);      // below it, nothing between
    EXPECT_EQ(pool.insert("rank-d", base + 20), first + 2); // above both
    EXPECT_EQ(pool.insert("rank-c", base + 15), first + 2); // between the second and the third
    EXPECT_EQ(pool.insert("rank-again", base + 5), -1);
    // Hash 0 sorts ahead of whatever else is pooled, hence position 0. The entry stays for the
    // rest of the process, so the test that probes hash 0 as an unknown one has to run before this
    // one.
    EXPECT_EQ(pool.insert("rank-zero", 0), 0);               // the smallest hash there is
    EXPECT_EQ(pool.GetText(base + 15), "rank-c");
    EXPECT_EQ(pool.GetText(base + 5), "rank-a");
}

TEST(PooledHashedStringArray, EditingTheWords)
{
    PooledHashedStringArray empty;
    // An empty array answers with the empty text, so callers need no size check before asking for
    // the last word.
    EXPECT_TRUE(empty.GetLastElement().IsEmpty());
    EXPECT_FALSE(empty.RemoveLastElement());

    auto front = PooledHashedStringArray::TokeniseOsc(String("/a/b"));
    auto array = PooledHashedStringArray::TokeniseOsc(String("/c"));
    // The other array goes in front as a block with its own order kept: a, b before c, not b, a.
    array.PushFront(front);
    EXPECT_EQ(words(array), (Words{"a", "b", "c"}));
    EXPECT_EQ(array.GetLastElement(), "c");

    // Source and target are the same object here, so the insert must work from the three original
    // words while the array grows.
    array.PushFront(array);
    EXPECT_EQ(words(array), (Words{"a", "b", "c", "a", "b", "c"}));

    // Six words have the indices 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE(array.Remove(6));
    EXPECT_TRUE(array.Remove(1));
    EXPECT_EQ(words(array), (Words{"a", "c", "a", "b", "c"}));
    EXPECT_TRUE(array.RemoveLastElement());
    EXPECT_EQ(array.GetLastElement(), "b");

    // The copy has its own list of words, so clearing the original leaves it with the four that
    // remained.
    const auto copy = array;
    array.Clear();
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_EQ(words(copy), (Words{"a", "c", "a", "b"}));

    auto two = PooledHashedStringArray::TokeniseOsc(String("/p/q"));
    EXPECT_FALSE(two.Remove(5));
    EXPECT_EQ(two.Size(), 2u);
}
