#include "memory/KelAllocations.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>

namespace
{
constexpr std::size_t page = kel::Allocations::PageBytes;
constexpr std::size_t numPages = 9;

/** The pages of a fresh mapping that ReadEveryPage over [offset, offset + bytes) made present,
    as a string of 0 and 1 (mincore sees a page once it has been read). */
std::string PagesReadBy(std::size_t offset, std::size_t bytes)
{
    void* p = mmap(nullptr, numPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    if (p == MAP_FAILED)
        return {};
    kel::Allocations::ReadEveryPage(static_cast<char*>(p) + offset, bytes);
    unsigned char present[numPages] = {};
    EXPECT_EQ(mincore(p, numPages * page, present), 0);
    munmap(p, numPages * page);
    std::string pages;
    for (unsigned char v : present)
        pages += (v & 1) != 0 ? '1' : '0';
    return pages;
}
} // namespace

TEST(Allocations, ReadEveryPageReadsEachPageOfTheBytesAndNoOther)
{
    struct Row
    {
        std::size_t offset;
        std::size_t bytes;
        const char* pages;
    };
    const Row rows[] = {
        {0, numPages * page, "111111111"},      // whole pages
        {0, 0, "000000000"},                     // nothing
        {100, 1, "100000000"},                   // one byte
        {page - 1, 2, "110000000"},              // two bytes across a boundary
        {4000, page, "110000000"},               // a page's worth that starts late: its last byte is on the next
        {2 * page + 5, 3 * page, "001111000"},   // the last, partial page
        {3 * page, 2 * page, "000110000"},       // ends on a boundary: not the next page
        {8 * page + 10, page - 10, "000000001"}, // up to the mapping's end
    };
    for (const Row& row : rows)
        EXPECT_EQ(PagesReadBy(row.offset, row.bytes), row.pages) << row.offset << " + " << row.bytes;
}
