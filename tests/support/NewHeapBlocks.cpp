#include "NewHeapBlocks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

// The sanitizers' allocator interface (its header is not shipped with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace
{
/** The live blocks since Start(): open addressing on the address, deleted by shifting back (no
    tombstones), under a spin lock (the hooks run inside malloc, on any thread). */
constexpr std::size_t capacity = std::size_t(1) << 20;
struct Slot
{
    std::uintptr_t address;
    std::size_t size;
};
Slot table[capacity];
std::size_t used = 0;
std::atomic_flag busy = ATOMIC_FLAG_INIT;
std::atomic<bool> recording{false};
std::atomic<bool> overflowed{false};

struct Locked
{
    Locked()
    {
        while (busy.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~Locked() { busy.clear(std::memory_order_release); }
};

std::size_t home(std::uintptr_t address)
{
    return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 44) & (capacity - 1);
}

void allocated(const volatile void* block, std::size_t size)
{
    if (!recording.load(std::memory_order_relaxed) || block == nullptr)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const Locked lock;
    if (used + 1 >= capacity / 2)
    {
        overflowed = true;
        return;
    }
    std::size_t i = home(address);
    while (table[i].address != 0 && table[i].address != address)
        i = (i + 1) & (capacity - 1);
    if (table[i].address == 0)
        ++used;
    table[i] = {address, size};
}

void freed(const volatile void* block)
{
    if (!recording.load(std::memory_order_relaxed) || block == nullptr)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const Locked lock;
    std::size_t i = home(address);
    while (table[i].address != 0 && table[i].address != address)
        i = (i + 1) & (capacity - 1);
    if (table[i].address == 0)
        return;
    // Backward shift: the slots after it that could stand here move up.
    for (std::size_t j = (i + 1) & (capacity - 1); table[j].address != 0; j = (j + 1) & (capacity - 1))
    {
        const std::size_t h = home(table[j].address);
        const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (!between)
        {
            table[i] = table[j];
            i = j;
        }
    }
    table[i] = {0, 0};
    --used;
}
} // namespace

void kel_test::NewHeapBlocks::Start()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(allocated, freed) != 0;
    (void) installed;
    const Locked lock;
    std::fill(std::begin(table), std::end(table), Slot{0, 0});
    used = 0;
    overflowed = false;
    recording = true;
}

void kel_test::NewHeapBlocks::Stop()
{
    recording = false;
}

std::string kel_test::NewHeapBlocks::Report(std::size_t groups, std::size_t frames)
{
    std::vector<Slot> live;
    {
        const Locked lock;
        recording = false;
        for (const Slot& slot : table)
            if (slot.address != 0)
                live.push_back(slot);
    }
    struct Group
    {
        std::size_t bytes = 0, blocks = 0;
        std::vector<void*> stack;
    };
    std::map<std::vector<void*>, Group> byStack;
    for (const Slot& slot : live)
    {
        void* trace[64];
        int thread = 0;
        const std::size_t depth = __asan_get_alloc_stack(reinterpret_cast<void*>(slot.address), trace, 64, &thread);
        std::vector<void*> stack(trace, trace + std::min(depth, frames));
        Group& group = byStack[stack];
        group.bytes += slot.size;
        ++group.blocks;
        group.stack = stack;
    }
    std::vector<Group> sorted;
    std::size_t total = 0;
    for (auto& entry : byStack)
    {
        total += entry.second.bytes;
        sorted.push_back(entry.second);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Group& a, const Group& b) { return a.bytes > b.bytes; });
    std::string text = std::to_string(total) + " bytes in " + std::to_string(live.size()) +
                       " blocks allocated since the start and still held" +
                       (overflowed ? " (more than the table holds: some left out)" : "") + "; the largest by stack:\n";
    for (std::size_t g = 0; g < std::min(groups, sorted.size()); ++g)
    {
        text += "  " + std::to_string(sorted[g].bytes) + " bytes in " + std::to_string(sorted[g].blocks) + " blocks\n";
        for (void* frame : sorted[g].stack)
        {
            char line[512];
            __sanitizer_symbolize_pc(frame, "%F %L", line, sizeof line);
            text += std::string("    ") + line + "\n";
        }
    }
    return text;
}
#else
void kel_test::NewHeapBlocks::Start() {}

void kel_test::NewHeapBlocks::Stop() {}

std::string kel_test::NewHeapBlocks::Report(std::size_t, std::size_t)
{
    return "(where it was allocated is recorded under AddressSanitizer only)";
}
#endif
