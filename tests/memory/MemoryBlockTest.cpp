/*
 * Exercises the raw heap storage and the memory block: allocation, zeroing, resizing, copying and
 * requests too large to meet. The failure tests go through small functions kept out of line,
 * capture the log while the exception is thrown, and compare the function named there as well as
 * the state left behind. Both types must represent zero bytes as a null pointer and keep their
 * contents when a resize fails.
 */
#include "common/KelConsoleLog.h"
#include "memory/KelHeapBlock.h"
#include "memory/KelMemoryBlock.h"

#include "TestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
std::string bytesOf(const kel::MemoryBlock& block)
{
    return block.GetSize() == 0 ? std::string() : std::string(block.GetData(), block.GetSize());
}
} // namespace

// Outside an anonymous namespace, so that the failures are located at readable names.
__attribute__((noinline)) void MallocFromANamedCaller(kel::HeapBlock<char>& block, unsigned long count)
{
    // SIZE_MAX / 2 times 4 does not fit in 64 bits; wrapped, it is 2^64 - 4, still far too much,
    // so the request fails either way.
    block.Malloc(count, 4);
    // Something after the call stops the compiler from making it a tail jump, which would drop
    // this function's frame before the failure is located.
    asm volatile("");
}

__attribute__((noinline)) void ReallocFromANamedCaller(kel::HeapBlock<char>& block, unsigned long count)
{
    block.Realloc(count, 1);
    asm volatile("");
}

TEST(HeapBlock, FailuresAreOutOfMemoryAtTheCallingFunction)
{
    kel::HeapBlock<char> block;
    auto log = kel_test::LogOf([&] { EXPECT_THROW(MallocFromANamedCaller(block, SIZE_MAX / 2), kel::Exception); });
    EXPECT_EQ(log, "Exception occurred in \"MallocFromANamedCaller(kel::HeapBlock<char>&, unsigned long)\" : "
                   "out of memory\n");
    EXPECT_EQ(block.Get(), nullptr);

    // A failed resize keeps the old storage and its bytes.
    block.Realloc(3, 1);
    std::memcpy(block.Get(), "abc", 3);
    char* const before = block.Get();
    log = kel_test::LogOf([&] { EXPECT_THROW(ReallocFromANamedCaller(block, SIZE_MAX), kel::Exception); });
    EXPECT_EQ(log, "Exception occurred in \"ReallocFromANamedCaller(kel::HeapBlock<char>&, unsigned long)\" : "
                   "out of memory\n");
    // The pointer is checked first, and fatally, since the three bytes are only worth reading if
    // the old storage is still held.
    ASSERT_EQ(block.Get(), before);
    EXPECT_EQ(std::string(block.Get(), 3), "abc");
}

TEST(HeapBlock, AllocatesZeroedOrResizesKeepingThePrefix)
{
    kel::HeapBlock<char> block;
    block.Allocate(64, true);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block.Get()[i], 0);
    std::memcpy(block.Get(), "prefix", 6);
    // Growing may move the storage, so the contents are checked and not the address.
    block.Realloc(4096, 1);
    EXPECT_EQ(std::string(block.Get(), 6), "prefix");
    block.Realloc(0, 1);
    EXPECT_EQ(block.Get(), nullptr);
    block.Allocate(0, true);
    EXPECT_EQ(block.Get(), nullptr);
}

TEST(MemoryBlock, SizesAndOwnsExactlyItsBytes)
{
    kel::MemoryBlock empty(0, true);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetData(), nullptr);

    kel::MemoryBlock block(4, true);
    EXPECT_EQ(bytesOf(block), std::string(4, '\0'));
    block.FillWith('x');
    EXPECT_EQ(bytesOf(block), "xxxx");

    // Growing with zeroing keeps the old bytes and zeroes only the new ones.
    block.SetSize(7, true);
    EXPECT_EQ(bytesOf(block), std::string("xxxx\0\0\0", 7));
    block.SetSize(2, true);
    EXPECT_EQ(bytesOf(block), "xx");
    // EnsureSize does not shrink: 1 leaves the two bytes alone, while 3 adds one zeroed byte.
    block.EnsureSize(1, true);
    EXPECT_EQ(block.GetSize(), 2u);
    block.EnsureSize(3, true);
    EXPECT_EQ(bytesOf(block), std::string("xx\0", 3));

    kel::MemoryBlock copy(block);
    ASSERT_NE(copy.GetData(), block.GetData());
    EXPECT_EQ(bytesOf(copy), bytesOf(block));
    copy = empty;
    EXPECT_EQ(copy.GetData(), nullptr);

    block.SetSize(0, false);
    EXPECT_EQ(block.GetSize(), 0u);
    EXPECT_EQ(block.GetData(), nullptr);
    block.SetSize(3, true);
    EXPECT_EQ(bytesOf(block), std::string(3, '\0'));
}

__attribute__((noinline)) void GrowBlockBeyondReach(kel::MemoryBlock& block)
{
    block.EnsureSize(UINT64_MAX, false);
    asm volatile("");
}

TEST(MemoryBlock, FailedResizeIsLocatedAtTheResizeAndChangesNothing)
{
    kel::MemoryBlock block(2, false);
    block.FillWith('k');
    const auto log = kel_test::LogOf([&] { EXPECT_THROW(GrowBlockBeyondReach(block), kel::Exception); });
    // The failure is located in SetSize, which does the resizing for EnsureSize, and not in the
    // helper that asked for it.
    EXPECT_EQ(log, "Exception occurred in \"kel::MemoryBlock::SetSize(unsigned long, bool)\" : out of memory\n");
    EXPECT_EQ(bytesOf(block), "kk");
}

TEST(MemoryBlock, CopyFromClipsToTheBlock)
{
    const char* source = "ABCDEFGHIJ";
    struct Row
    {
        int32_t offset;
        uint64_t count;
        const char* expected;
    };
    // The offset is the place in the block where the first source byte would go. For {6, 5} only A
    // and B fit; for {-2, 5} A and B are dropped and C, D, E land at 0. The extreme rows catch
    // arithmetic that wraps, such as INT32_MAX + UINT64_MAX in 64 bits or negating INT32_MIN in
    // 32.
    const Row rows[] = {
        {0, 3, "ABC....."},
        {6, 5, "......AB"},
        {0, 8, "ABCDEFGH"},
        {7, 0, "........"},
        {8, 3, "........"},           // at the end
        {100, 3, "........"},         // past the end: nothing, whatever the count
        {INT32_MAX, UINT64_MAX, "........"},
        {-2, 5, "CDE....."},          // the first two source bytes would land before the block
        {-2, 10, "CDEFGHIJ"},
        {-3, 3, "........"},
        {INT32_MIN, 5, "........"},
    };
    for (const auto& row : rows)
    {
        kel::MemoryBlock block(8, false);
        block.FillWith('.');
        block.CopyFrom(source, row.offset, row.count);
        EXPECT_EQ(bytesOf(block), row.expected) << row.offset << " " << row.count;
    }

    kel::MemoryBlock empty;
    empty.CopyFrom(source, 0, 5);
    EXPECT_EQ(empty.GetSize(), 0u);
}
