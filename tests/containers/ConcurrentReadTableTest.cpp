#include "containers/KelConcurrentReadTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using kel::ConcurrentReadTable;

namespace
{
struct Node
{
    uint64_t key;
    std::string text;
};
} // namespace

TEST(ConcurrentReadTable, FindsWhatWasInsertedThroughGrowthAndCollisions)
{
    ConcurrentReadTable<Node> table;
    const auto any = [](const Node&) { return true; };
    EXPECT_EQ(table.Find(1, any), nullptr);

    // Keys that share their hash are told apart by the caller's test.
    std::vector<std::unique_ptr<Node>> nodes;
    for (uint64_t i = 0; i < 5000; ++i)
    {
        const uint64_t hash = i % 3 == 0 ? 77 : i * 0x100000001ull; // every third one collides
        nodes.push_back(std::make_unique<Node>(Node{i, std::to_string(i)}));
        table.Insert(hash, nodes.back().get());
    }
    EXPECT_EQ(table.Size(), 5000u);

    for (uint64_t i = 0; i < 5000; ++i)
    {
        const uint64_t hash = i % 3 == 0 ? 77 : i * 0x100000001ull;
        const Node* found = table.Find(hash, [i](const Node& node) { return node.key == i; });
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found, nodes[i].get());
    }
    EXPECT_EQ(table.Find(5000 * 0x100000001ull, any), nullptr);
    EXPECT_EQ(table.Find(77, [](const Node& node) { return node.key == 1; }), nullptr);

    std::set<uint64_t> seen;
    table.ForEach([&](Node& node) { seen.insert(node.key); });
    EXPECT_EQ(seen.size(), 5000u);
}
