#include "common/KelConsoleLog.h"
#include "containers/KelOwnedVector.h"
#include "containers/KelSortedVector.h"
#include "containers/KelVector.h"
#include "containers/KelVectorBoolean.h"
#include "containers/KelVectorSpan.h"

#include "TestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

using kel::String;
using kel::Vector;

namespace vector_test
{
/** An element whose construction or copy throws on demand (outside an anonymous namespace,
    so that functions taking it have external names). */
struct Fragile
{
    static int throwKind; // 0 none, 1 bad_alloc, 2 runtime_error, 3 int
    int value = 0;
    static void maybeThrow()
    {
        if (throwKind == 1)
            throw std::bad_alloc();
        if (throwKind == 2)
            throw std::runtime_error("copy failed");
        if (throwKind == 3)
            throw 42;
    }
    Fragile() { maybeThrow(); }
    Fragile(const Fragile& o) : value(o.value) { maybeThrow(); }
    Fragile& operator=(const Fragile&) = default;
    Fragile(Fragile&& o) : value(o.value) { maybeThrow(); }
    bool operator==(const Fragile& o) const { return value == o.value; }
};
int Fragile::throwKind = 0;
} // namespace vector_test

using vector_test::Fragile;

namespace
{
struct Counted
{
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;
} // namespace

TEST(Vector, AppendsInsertsAndRemoves)
{
    Vector<int> v;
    v.PushBack(1);
    v.PushBack(3);
    v.Insert(1, 2);
    v.Insert(3, 4);
    v.EmplaceBack(5);
    EXPECT_EQ(v.GetItems(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(v.IndexOf(4), 3);
    EXPECT_EQ(v.IndexOf(9), -1);
    v.RemoveAt(-1);
    v.RemoveAt(5);
    EXPECT_EQ(v.Size(), 5u);
    v.RemoveAt(0);
    EXPECT_EQ(v.GetItems(), (std::vector<int>{2, 3, 4, 5}));

    const Vector<int> copy(v);
    EXPECT_EQ(copy.Capacity(), copy.Size());
    EXPECT_EQ(copy, v);

    v.Resize(6);
    EXPECT_EQ(v[5], 0);
    v.Resize(2);
    EXPECT_EQ(v.GetItems(), (std::vector<int>{2, 3}));
}

TEST(Vector, InsertPastTheCountRaisesInsteadOfCorrupting)
{
    Vector<int> v;
    v.PushBack(1);
    const auto log = kel_test::LogOf([&] {
        try
        {
            v.Insert(5, 2);
            FAIL() << "no exception";
        }
        catch (const kel::Exception& e)
        {
            EXPECT_STREQ(e.what(), "index out of range");
        }
    });
    EXPECT_EQ(log, "Exception occurred in [KelVectorImplementation:1772] : index out of range\n");
    EXPECT_EQ(v.Size(), 1u);
}

TEST(Vector, TranslatesStandardFailuresAtTheirFixedLines)
{
    struct Row
    {
        int kind;
        std::string pushBack;
        std::string emplaceBack;
        std::string insert;
    };
    const Row rows[] = {
        {1, "[KelVectorImplementation:1579] : out of memory", "[KelVectorImplementation:1602] : out of memory",
         "[KelVectorImplementation:1772] : std::bad_alloc"},
        {2, "[KelVectorImplementation:1583] : exception copy failed occurred",
         "[KelVectorImplementation:1606] : exception copy failed occurred",
         "[KelVectorImplementation:1772] : copy failed"},
        {3, "[KelVectorImplementation:1587] : Unknown exception", "[KelVectorImplementation:1610] : Unknown exception",
         "[KelVectorImplementation:1776] : Unknown exception"},
    };
    for (const auto& row : rows)
    {
        Vector<Fragile> v;
        v.Reserve(4);
        Fragile::throwKind = 0;
        Fragile f;
        v.PushBack(f);
        Fragile moved(f);
        Fragile::throwKind = row.kind;
        const auto log = kel_test::LogOf([&] {
            EXPECT_THROW(v.PushBack(f), kel::Exception);
            EXPECT_THROW(v.EmplaceBack(std::move(moved)), kel::Exception);
            EXPECT_THROW(v.Insert(0, f), kel::Exception);
        });
        Fragile::throwKind = 0;
        const auto lines = kel_test::SplitLines(log);
        ASSERT_EQ(lines.size(), 3u) << log;
        EXPECT_EQ(lines[0], "Exception occurred in " + row.pushBack);
        EXPECT_EQ(lines[1], "Exception occurred in " + row.emplaceBack);
        EXPECT_EQ(lines[2], "Exception occurred in " + row.insert);
        EXPECT_EQ(v.Size(), 1u);
    }
}

// Named so that the allocation error can be located at it.
__attribute__((noinline)) void ResizeFromANamedCaller(std::vector<Fragile>& v, unsigned long n)
{
    kel::Allocations::ResizeVector(v, n);
    asm volatile("");
}

__attribute__((noinline)) void ReserveFromANamedCaller(std::vector<Fragile>& v, unsigned long n)
{
    kel::Allocations::ReserveVector(v, n);
    asm volatile("");
}

TEST(Allocations, FailuresAreLocatedAtTheCallingFunction)
{
    std::vector<Fragile> v(2);
    Fragile::throwKind = 1;
    auto log = kel_test::LogOf([&] { EXPECT_THROW(ResizeFromANamedCaller(v, 5), kel::Exception); });
    EXPECT_EQ(log, "Exception occurred in \"ResizeFromANamedCaller(std::vector<vector_test::Fragile, "
                   "std::allocator<vector_test::Fragile> >&, unsigned long)\" : out of memory\n");

    Fragile::throwKind = 2;
    log = kel_test::LogOf([&] { EXPECT_THROW(ReserveFromANamedCaller(v, 100), kel::Exception); });
    EXPECT_NE(log.find("\"ReserveFromANamedCaller("), std::string::npos) << log;
    EXPECT_NE(log.find(" : copy failed\n"), std::string::npos) << log;

    Fragile::throwKind = 3;
    log = kel_test::LogOf([&] { EXPECT_THROW(ResizeFromANamedCaller(v, 5), kel::exceptions::Unknown); });
    EXPECT_EQ(log, "Exception occurred in [KelAlloc:77] : Unknown exception\n");
    log = kel_test::LogOf([&] { EXPECT_THROW(ReserveFromANamedCaller(v, 100), kel::exceptions::Unknown); });
    EXPECT_EQ(log, "Exception occurred in [KelAlloc:148] : Unknown exception\n");
    Fragile::throwKind = 0;
    EXPECT_EQ(v.size(), 2u);

    // Resizing to the current count does nothing, not even a copy.
    Fragile::throwKind = 1;
    EXPECT_NO_THROW(kel::Allocations::ResizeVector(v, 2));
    Fragile::throwKind = 0;
}

TEST(Allocations, ResizePointerVectorsWithoutDeleting)
{
    Counted* c = new Counted;
    std::vector<Counted*> v{c};
    kel::Allocations::ResizeVector(v, 3);
    EXPECT_EQ(v[1], nullptr);
    EXPECT_EQ(v[2], nullptr);
    kel::Allocations::ResizeVector(v, 0);
    EXPECT_EQ(Counted::alive, 1);
    delete c;
}

TEST(OwnedVector, DeletesWhatItHolds)
{
    {
        kel::OwnedVector<Counted> owned;
        owned.PushBack(new Counted);
        owned.PushBack(nullptr);
        owned.PushBack(new Counted);
        EXPECT_EQ(Counted::alive, 2);
        owned.DeleteAndRemove(1); // null slot: only removed
        EXPECT_EQ(owned.Size(), 2u);
        owned.DeleteAndRemove(0);
        EXPECT_EQ(Counted::alive, 1);
        owned.DeleteAndRemove(7);
        EXPECT_EQ(owned.Size(), 1u);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(SortedVector, InsertsByBisectionWithoutDuplicates)
{
    kel::SortedVector<unsigned long> s;
    EXPECT_EQ(s.Insert(10), 0);
    EXPECT_EQ(s.Insert(5), 0);   // one element, smaller
    EXPECT_EQ(s.Insert(20), 2);  // two elements, not smaller than the second
    EXPECT_EQ(s.Insert(7), 1);
    EXPECT_EQ(s.Insert(7), -1);
    EXPECT_EQ(s.Size(), 4u);
    EXPECT_EQ(s.Insert(1ul << 63), 4); // larger than all: the old count
    EXPECT_EQ(s.Insert(15), 3);
    EXPECT_EQ(s.Insert(0), 0);
    EXPECT_EQ(s.Insert(~0ul), 7);
    EXPECT_EQ(s.GetVector().GetItems(),
              (std::vector<unsigned long>{0, 5, 7, 10, 15, 20, 1ul << 63, ~0ul}));

    kel::SortedVector<unsigned long> one;
    one.Insert(3);
    EXPECT_EQ(one.Insert(4), 1);
    kel::SortedVector<unsigned long> two;
    two.Insert(3);
    two.Insert(9);
    EXPECT_EQ(two.Insert(5), 1);
    EXPECT_EQ(two.Insert(1), 0);

    // A long run of pseudo-random values stays sorted and unique.
    kel::SortedVector<unsigned long> big;
    std::vector<unsigned long> reference;
    unsigned long x = 88172645463325252ul;
    for (int i = 0; i < 2000; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const unsigned long value = x % 3000;
        const long long index = big.Insert(value);
        const auto it = std::lower_bound(reference.begin(), reference.end(), value);
        if (it != reference.end() && *it == value)
            EXPECT_EQ(index, -1);
        else
        {
            EXPECT_EQ(index, it - reference.begin());
            reference.insert(it, value);
        }
    }
    EXPECT_EQ(big.GetVector().GetItems(), reference);
}

TEST(VectorBoolean, KeepsCellsAcrossResize)
{
    kel::VectorBoolean flags;
    flags.Resize(3);
    EXPECT_FALSE(flags[0]);
    flags.Set(1, true);
    flags.Resize(5);
    EXPECT_TRUE(flags.Get(1));
    EXPECT_FALSE(flags.Get(4));
    EXPECT_TRUE(flags.IsAnySet());
    flags.Resize(1);
    EXPECT_FALSE(flags.IsAnySet());
}

TEST(VectorSpan, ViewsWithoutOwning)
{
    double values[] = {1, 2, 3};
    const kel::VectorSpan<double> span(values, 3);
    double sum = 0;
    for (double v : span)
        sum += v;
    EXPECT_EQ(sum, 6.0);
    span[0] = 9;
    EXPECT_EQ(values[0], 9.0);
}

TEST(Linspace, MatchesNumpyAndEndsExactlyOnLast)
{
    EXPECT_EQ(Vector<double>::Linspace(0, 1, 1).GetItems(), std::vector<double>{1.0});
    EXPECT_TRUE(Vector<double>::Linspace(3, 4, 0).IsEmpty());

    struct Row
    {
        double first, last;
        unsigned long count;
    };
    const Row rows[] = {{0, 1, 2}, {0, 1, 11}, {-3.7, 12.25, 100}, {1e-9, 0.3, 7}, {20, 20000, 1000}, {5, -5, 9}};
    for (const auto& row : rows)
    {
        const auto ours = Vector<double>::Linspace(row.first, row.last, row.count);
        char script[256];
        std::snprintf(script, sizeof(script),
                      "import numpy\nfor v in numpy.linspace(float.fromhex('%a'), float.fromhex('%a'), %lu): "
                      "print(float(v).hex())",
                      row.first, row.last, row.count);
        int status = 0;
        const auto lines = kel_test::SplitLines(kel_test::RunPython(script, {}, &status));
        ASSERT_EQ(status, 0) << "numpy missing?";
        ASSERT_EQ(lines.size(), row.count);
        for (unsigned long i = 0; i < row.count; ++i)
        {
            const double theirs = std::strtod(lines[i].c_str(), nullptr);
            EXPECT_EQ(ours[i], theirs) << "value " << i << " of " << row.count;
        }
        // The last value is last, bit for bit.
        EXPECT_EQ(std::memcmp(&ours[row.count - 1], &row.last, sizeof(double)), 0);
    }
}
