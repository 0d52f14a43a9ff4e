#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kel
{
/**
    An insert-only hash table of pointers to nodes, keyed by 64-bit hashes, whose look-ups take no
    lock: writers are serialised by a lock of the caller's, readers may run at any time.

    A node is complete before its pointer is published (release store) and is never moved or
    removed, so a reader that finds it (acquire load) sees it whole. When the table grows, the
    larger slot array is filled and then published; the older arrays stay allocated until the
    table is destroyed, so a reader still walking one reads valid memory (it only misses what was
    added since). The table does not own the nodes.
*/
template <typename Node>
class ConcurrentReadTable
{
public:
    ConcurrentReadTable() = default;
    ConcurrentReadTable(const ConcurrentReadTable&) = delete;
    ConcurrentReadTable& operator=(const ConcurrentReadTable&) = delete;
    ~ConcurrentReadTable() = default;

    /** The first node of this hash that matches(node) accepts, or null. Takes no lock. */
    template <typename Matches>
    Node* Find(uint64_t hash, Matches&& matches) const noexcept
    {
        const Slots* slots = current.load(std::memory_order_acquire);
        if (slots == nullptr)
            return nullptr;
        for (unsigned long i = slots->IndexOf(hash);; i = (i + 1) & slots->mask)
        {
            Node* node = slots->slots[i].node.load(std::memory_order_acquire);
            if (node == nullptr)
                return nullptr;
            if (slots->slots[i].hash.load(std::memory_order_relaxed) == hash && matches(*node))
                return node;
        }
    }

    /**
        Writers only: adds the node under the hash (the caller has made sure it is not there). The
        table may grow; std::bad_alloc then leaves it as it was.
    */
    void Insert(uint64_t hash, Node* node)
    {
        if ((count + 1) * 4 > capacity() * 3)
            grow();
        place(*arrays.back(), hash, node, std::memory_order_release);
        ++count;
    }

    /** Writers, or readers holding off writers: calls f(node) for every node. */
    template <typename F>
    void ForEach(F&& f) const
    {
        const Slots* slots = current.load(std::memory_order_acquire);
        if (slots == nullptr)
            return;
        for (unsigned long i = 0; i <= slots->mask; ++i)
            if (Node* node = slots->slots[i].node.load(std::memory_order_acquire))
                f(*node);
    }

    /** Writers, or readers holding off writers. */
    unsigned long Size() const noexcept { return count; }

private:
    struct Slot
    {
        std::atomic<uint64_t> hash{0};
        std::atomic<Node*> node{nullptr};
    };

    struct Slots
    {
        explicit Slots(unsigned int bits) : shift(64 - bits), mask((1ul << bits) - 1), slots(new Slot[mask + 1]) {}

        /** Fibonacci hashing: the top bits of the hash times 2^64 / phi. */
        unsigned long IndexOf(uint64_t hash) const noexcept
        {
            return static_cast<unsigned long>((hash * 0x9E3779B97F4A7C15ull) >> shift);
        }

        const unsigned int shift;
        const unsigned long mask;
        const std::unique_ptr<Slot[]> slots;
    };

    static constexpr unsigned int initialBits = 6;

    unsigned long capacity() const noexcept { return arrays.empty() ? 0 : arrays.back()->mask + 1; }

    static void place(Slots& slots, uint64_t hash, Node* node, std::memory_order order) noexcept
    {
        unsigned long i = slots.IndexOf(hash);
        while (slots.slots[i].node.load(std::memory_order_relaxed) != nullptr)
            i = (i + 1) & slots.mask;
        slots.slots[i].hash.store(hash, std::memory_order_relaxed);
        slots.slots[i].node.store(node, order);
    }

    /** A slot array of twice the size, filled, then published; the old one stays for late readers. */
    void grow()
    {
        const unsigned int bits = arrays.empty() ? initialBits : 65 - arrays.back()->shift;
        arrays.reserve(arrays.size() + 1);
        auto larger = std::make_unique<Slots>(bits);
        if (!arrays.empty())
        {
            const Slots& old = *arrays.back();
            for (unsigned long i = 0; i <= old.mask; ++i)
                if (Node* node = old.slots[i].node.load(std::memory_order_relaxed))
                    place(*larger, old.slots[i].hash.load(std::memory_order_relaxed), node, std::memory_order_relaxed);
        }
        arrays.push_back(std::move(larger));
        current.store(arrays.back().get(), std::memory_order_release);
    }

    std::atomic<const Slots*> current{nullptr};
    // Every slot array made, the current one last (writers only).
    std::vector<std::unique_ptr<Slots>> arrays;
    unsigned long count = 0;
};
} // namespace kel
