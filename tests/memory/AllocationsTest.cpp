#include "memory/KelAllocations.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

namespace
{
/** The flags of the mapping that holds the address ("VmFlags" of /proc/self/smaps), or "". */
std::string vmFlagsAt(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);)
    {
        uintptr_t from = 0;
        uintptr_t to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' '))
            inside = from <= at && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}
} // namespace

// A vector reserved at 32 MB or more asks for large pages over its whole 2 MB pages ("hg"): the
// memory the allocator maps afresh for it then costs a page fault per 2 MB; a smaller one asks
// nothing (its mapping, when it has one of its own, keeps small pages).
TEST(Allocations, LargeReservationsAskForLargePages)
{
    std::vector<char> large;
    kel::Allocations::ReserveVector(large, kel::Allocations::LargePagesFrom + 3000);
    EXPECT_NE(vmFlagsAt(large.data() + large.capacity() / 2).find(" hg "), std::string::npos)
        << vmFlagsAt(large.data() + large.capacity() / 2) << static_cast<const void*>(large.data());

    void* const own = mmap(nullptr, 16 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(own, MAP_FAILED);
    kel::Allocations::AdviseLargePages(own, kel::Allocations::LargePagesFrom - 1);
    EXPECT_EQ(vmFlagsAt(static_cast<char*>(own) + (8 << 20)).find(" hg "), std::string::npos);
    kel::Allocations::AdviseLargePages(own, 16 << 20);
    EXPECT_EQ(vmFlagsAt(static_cast<char*>(own) + (8 << 20)).find(" hg "), std::string::npos);
    munmap(own, 16 << 20);
}
