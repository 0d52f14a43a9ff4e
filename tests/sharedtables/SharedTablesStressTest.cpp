#include "containers/KelConcurrentReadTable.h"
#include "containers/KelStringMap.h"
#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"
#include "text/KelPooledHashedStringArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kel::ConcurrentReadTable;
using kel::HashedString;
using kel::PooledHashedString;
using kel::PooledHashedStringArray;
using kel::String;
using kel::StringMap;

namespace
{
std::string word(int i)
{
    return "stress-" + std::to_string(i);
}

void waitFor(const std::atomic<bool>& go)
{
    while (!go.load())
        std::this_thread::yield();
}
} // namespace

// Two threads tokenise addresses made of the same new words in opposite orders, so that both
// intern and read while the other inserts. Every pooled reference must stay valid and right.
TEST(SharedTables, TwoThreadsInternAndReadTheSameWords)
{
    constexpr int numWords = 3000;
    std::atomic<bool> go{false};
    std::vector<std::vector<const String*>> seen(2, std::vector<const String*>(numWords, nullptr));
    std::vector<const String*> common(2, nullptr);
    std::vector<int> wrong(2, 0);

    const auto body = [&](int t) {
        waitFor(go);
        for (int round = 0; round < numWords; ++round)
        {
            const int i = t == 0 ? round : numWords - 1 - round;
            const int j = (i * 7 + 3) % numWords;
            const auto tokens =
                PooledHashedStringArray::TokeniseOsc(String(("/" + word(i) + "/" + word(j) + "/common").c_str()));
            if (tokens.Size() != 3 || tokens[0] != word(i).c_str() || tokens[1] != word(j).c_str() ||
                tokens[2] != "common")
                ++wrong[t];
            seen[t][i] = &tokens[0];
            common[t] = &tokens[2];
        }
        // References taken early are read again after all the other thread's inserts.
        for (int i = 0; i < numWords; ++i)
            if (*seen[t][i] != word(i).c_str())
                ++wrong[t];
    };

    std::thread first(body, 0);
    std::thread second(body, 1);
    go = true;
    first.join();
    second.join();

    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_EQ(common[0], common[1]);
    for (int i = 0; i < numWords; ++i)
        ASSERT_EQ(seen[0][i], seen[1][i]) << word(i);
}

// Readers look up keys without a lock while a writer inserts them and the table grows many
// times: a key published before the look-up is found, and a node found is found whole, in
// whichever slot array the reader walks (the readers also try keys not yet inserted).
TEST(SharedTables, TableReadersFindEveryPublishedNodeWhileItGrows)
{
    struct Node
    {
        unsigned long key;
        unsigned long twice;
    };
    constexpr unsigned long numNodes = 40000;
    ConcurrentReadTable<Node> table;
    std::vector<std::unique_ptr<Node>> nodes(numNodes);
    std::atomic<unsigned long> published{0};
    std::atomic<long> wrong{0};

    const auto reader = [&](unsigned long stride) {
        unsigned long probe = 0;
        while (published.load(std::memory_order_acquire) < numNodes)
        {
            const unsigned long known = published.load(std::memory_order_acquire);
            probe = (probe + stride) % (known + 64);
            const Node* node = table.Find(probe * 0x9E3779B97F4A7C15ul, [&](const Node& n) { return n.key == probe; });
            if (node == nullptr ? probe < known : node->twice != 2 * probe)
                ++wrong;
        }
    };
    std::thread first(reader, 7);
    std::thread second(reader, 13);
    std::mutex writers;
    for (unsigned long i = 0; i < numNodes; ++i)
    {
        nodes[i] = std::make_unique<Node>(Node{i, 2 * i});
        std::lock_guard<std::mutex> lock(writers);
        table.Insert(i * 0x9E3779B97F4A7C15ul, nodes[i].get());
        published.store(i + 1, std::memory_order_release);
    }
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One thread interns many new words while another reads texts pooled before and during that:
// reads take no lock and must never see a text half made.
TEST(SharedTables, PoolTextsReadWithoutALockWhileWordsArePooled)
{
    constexpr int numWords = 20000;
    auto& pool = PooledHashedString::GetGlobalPool();
    std::vector<unsigned long> hashes(numWords);
    for (int i = 0; i < numWords; ++i)
        hashes[i] = HashedString::HashOf(std::string_view(word(100000 + i)));
    std::atomic<int> published{0};
    std::atomic<long> wrong{0};

    std::thread reader([&] {
        int probe = 0;
        while (published.load(std::memory_order_acquire) < numWords)
        {
            const int known = published.load(std::memory_order_acquire);
            probe = (probe + 11) % std::min(known + 64, numWords);
            const kel::String& text = pool.GetText(hashes[probe]);
            if (text.IsEmpty() ? probe < known : text != word(100000 + probe).c_str())
                ++wrong;
        }
    });
    // Intern, as the library pools words: insert's rank is a pass over the pool per word, which
    // made this loop quadratic (100 s under ThreadSanitizer) without adding to what it checks.
    for (int i = 0; i < numWords; ++i)
    {
        pool.Intern(word(100000 + i), hashes[i]);
        published.store(i + 1, std::memory_order_release);
    }
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace
{
enum class Shape : int
{
    none = 0,
    round = 1,
    square = 2
};

std::atomic<int> shapeTableBuilds{0};

const StringMap<Shape>& shapeMap()
{
    static const StringMap<Shape> map = [] {
        ++shapeTableBuilds;
        return StringMap<Shape>::MakeNamedTable({
            {Shape::round, {"round", "circle"}},
            {Shape::square, {"square"}},
        });
    }();
    return map;
}
} // namespace

TEST(SharedTables, NamedTableIsBuiltOnceUnderConcurrentFirstUse)
{
    constexpr int numThreads = 4;
    std::atomic<bool> go{false};
    std::vector<const StringMap<Shape>*> tables(numThreads, nullptr);
    std::vector<Shape> found(numThreads, Shape::none);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&, t] {
            waitFor(go);
            tables[t] = &shapeMap();
            found[t] = tables[t]->GetValue(String("'CIRCLE'"));
        });
    go = true;
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(shapeTableBuilds.load(), 1);
    for (int t = 0; t < numThreads; ++t)
    {
        EXPECT_EQ(tables[t], tables[0]);
        EXPECT_EQ(found[t], Shape::round);
    }
    EXPECT_EQ(tables[0]->Size(), 3u);
}
