#include "FailingAllocations.h"

#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using kel::HashedString;
using kel::PooledHashedString;

namespace
{
unsigned long hashOf(const std::string& text)
{
    return HashedString::HashOf(std::string_view(text));
}
} // namespace

// Every allocation of an insert is made to fail in turn. Over enough words both vectors of
// the pool grow during some insert, so the failure between the two vector inserts is met too.
TEST(PooledHashedString, InsertFailingAtAnyAllocationLeavesThePoolInStep)
{
    auto& pool = PooledHashedString::GetGlobalPool();
    std::vector<std::string> pooled;
    int failures = 0;
    for (int w = 0; w < 80; ++w)
    {
        const std::string word = "rollback-word-long-enough-to-allocate-" + std::to_string(w);
        const unsigned long hash = hashOf(word);
        for (long failAt = 1;; ++failAt)
        {
            bool threw = false;
            kel_test::FailNthAllocation(failAt);
            try
            {
                pool.insert(word, hash);
            }
            catch (...)
            {
                threw = true;
            }
            kel_test::StopFailingAllocations();
            if (!threw)
                break;

            ++failures;
            ASSERT_TRUE(pool.GetText(hash).IsEmpty()) << word << " failing at allocation " << failAt;
            for (const std::string& other : pooled)
                ASSERT_EQ(pool.GetText(hashOf(other)), other.c_str()) << word << " failing at allocation " << failAt;
        }
        pooled.push_back(word);
        EXPECT_EQ(pool.GetText(hash), word.c_str());
    }
    EXPECT_GT(failures, 2 * 80);
}
