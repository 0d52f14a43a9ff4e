#include "osc/KelOscAddressDataBlocks.h"

#include "osc/KelOscAddressData.h"

#include <atomic>
#include <cassert>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KEL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KEL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KEL_POISON(address, size) ((void) (address), (void) (size))
#define KEL_UNPOISON(address, size) ((void) (address), (void) (size))
#endif

namespace kel
{
namespace
{
constexpr std::size_t instanceAlignment = alignof(OscAddressData) > alignof(void*) ? alignof(OscAddressData) : alignof(void*);
/** Before each instance, the block it lies in. */
constexpr std::size_t headerBytes = (sizeof(void*) + instanceAlignment - 1) / instanceAlignment * instanceAlignment;
constexpr std::size_t placeBytes =
    headerBytes + (sizeof(OscAddressData) + instanceAlignment - 1) / instanceAlignment * instanceAlignment;

struct Block
{
    /** The instances alive in the block, plus one while a thread fills it. */
    std::atomic<std::size_t> holds{1};
    std::size_t used = 0; // touched by the filling thread only
    alignas(instanceAlignment) unsigned char places[OscAddressDataBlocks::instancesPerBlock][placeBytes];
};

void drop(Block* block) noexcept
{
    // Acquire-release: every use of the block's instances happens before it is given back.
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete block;
}

/** The block the calling thread fills; let go when the thread ends. */
struct Filling
{
    Block* block = nullptr;
    ~Filling()
    {
        if (block != nullptr)
            drop(block);
        block = nullptr;
    }
};
thread_local Filling filling;
} // namespace

void* OscAddressDataBlocks::Allocate(std::size_t bytes)
{
    assert(bytes <= sizeof(OscAddressData));
    (void) bytes;
    Block* block = filling.block;
    if (block == nullptr || block->used == instancesPerBlock)
    {
        block = new Block;
        if (filling.block != nullptr)
            drop(filling.block);
        filling.block = block;
    }
    // The filling thread's own hold keeps the count above zero: no ordering needed.
    block->holds.fetch_add(1, std::memory_order_relaxed);
    unsigned char* place = block->places[block->used++];
    KEL_UNPOISON(place + headerBytes, placeBytes - headerBytes);
    *reinterpret_cast<Block**>(place) = block;
    return place + headerBytes;
}

void OscAddressDataBlocks::Free(void* instance) noexcept
{
    if (instance == nullptr)
        return;
    unsigned char* place = static_cast<unsigned char*>(instance) - headerBytes;
    Block* block = *reinterpret_cast<Block**>(place);
    KEL_POISON(instance, placeBytes - headerBytes);
    drop(block);
}
} // namespace kel
