#include "containers/KelSmallVector.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using kel::SmallVector;

namespace
{
/** A value that counts the live copies and can be told to fail its next copies. */
struct Tracked
{
    static int alive;
    static int copiesBeforeFailure; // -1: never fails
    std::string text;

    explicit Tracked(std::string t) : text(std::move(t)) { ++alive; }
    Tracked(const Tracked& other) : text(other.text)
    {
        if (copiesBeforeFailure == 0)
            throw std::bad_alloc();
        if (copiesBeforeFailure > 0)
            --copiesBeforeFailure;
        ++alive;
    }
    Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++alive; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --alive; }
};
int Tracked::alive = 0;
int Tracked::copiesBeforeFailure = -1;

std::vector<std::string> textsOf(const SmallVector<Tracked, 2>& v)
{
    std::vector<std::string> texts;
    for (const Tracked& item : v)
        texts.push_back(item.text);
    return texts;
}

/** Long enough never to fit a string's own small buffer. */
std::string word(int i)
{
    return "a word long enough to live on the heap, number " + std::to_string(i);
}
} // namespace

TEST(SmallVector, HoldsItsFirstElementsInsideThenMovesToTheHeap)
{
    {
        SmallVector<Tracked, 2> v;
        EXPECT_TRUE(v.IsEmpty());
        EXPECT_EQ(v.Capacity(), 2u);
        const auto* inside = reinterpret_cast<const char*>(&v);
        v.EmplaceBack(word(0));
        v.EmplaceBack(word(1));
        EXPECT_EQ(v.Capacity(), 2u);
        EXPECT_GE(reinterpret_cast<const char*>(&v[0]), inside);
        EXPECT_LT(reinterpret_cast<const char*>(&v[1]), inside + sizeof(v));

        // Growing doubles the room; an argument that is one of the elements stays valid.
        v.EmplaceBack(v[0]);
        EXPECT_EQ(v.Capacity(), 4u);
        EXPECT_EQ(textsOf(v), (std::vector<std::string>{word(0), word(1), word(0)}));
        v.Reserve(9);
        EXPECT_EQ(v.Capacity(), 9u);
        v.ShrinkTo(1);
        EXPECT_EQ(textsOf(v), (std::vector<std::string>{word(0)}));
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(SmallVector, CopiesAndMovesInsideAndOnTheHeap)
{
    for (int count : {0, 1, 2, 3, 7})
    {
        SCOPED_TRACE(count);
        {
            SmallVector<Tracked, 2> source;
            std::vector<std::string> expected;
            for (int i = 0; i < count; ++i)
            {
                source.EmplaceBack(word(i));
                expected.push_back(word(i));
            }

            SmallVector<Tracked, 2> copy(source);
            EXPECT_EQ(textsOf(copy), expected);
            EXPECT_EQ(textsOf(source), expected);

            SmallVector<Tracked, 2> moved(std::move(copy));
            EXPECT_EQ(textsOf(moved), expected);
            EXPECT_TRUE(copy.IsEmpty());
            EXPECT_EQ(copy.Capacity(), 2u);

            SmallVector<Tracked, 2> assigned;
            assigned.EmplaceBack(word(99));
            assigned = source;
            EXPECT_EQ(textsOf(assigned), expected);
            assigned = std::move(moved);
            EXPECT_EQ(textsOf(assigned), expected);
            EXPECT_TRUE(moved.IsEmpty());
            assigned = assigned;
            EXPECT_EQ(textsOf(assigned), expected);
            EXPECT_EQ(Tracked::alive, 2 * count);
        }
        EXPECT_EQ(Tracked::alive, 0);
    }
}

TEST(SmallVector, AFailingCopyLeavesNothingBehind)
{
    SmallVector<Tracked, 2> source;
    for (int i = 0; i < 5; ++i)
        source.EmplaceBack(word(i));
    for (int failAt = 0; failAt < 5; ++failAt)
    {
        Tracked::copiesBeforeFailure = failAt;
        EXPECT_THROW((SmallVector<Tracked, 2>(source)), std::bad_alloc);
        Tracked::copiesBeforeFailure = -1;
        EXPECT_EQ(Tracked::alive, 5) << failAt;

        SmallVector<Tracked, 2> target;
        target.EmplaceBack(word(42));
        Tracked::copiesBeforeFailure = failAt;
        EXPECT_THROW(target = source, std::bad_alloc);
        Tracked::copiesBeforeFailure = -1;
        EXPECT_EQ(textsOf(target), std::vector<std::string>{word(42)});
    }
}
