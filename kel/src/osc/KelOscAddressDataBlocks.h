#pragma once

#include <cstddef>

namespace kel
{
/**
    The memory of kel::OscAddressData instances, carved from blocks of a few dozen that each thread
    fills in turn: a reader that makes a new form for every line costs one allocation per block
    rather than one per form, and its forms lie side by side.

    A block is given back when the last form made in it is deleted, on whatever thread, and the
    thread that filled it has moved on to another block or ended. A form kept for long keeps its
    block (a few kilobytes). Under AddressSanitizer a deleted form's place is poisoned until it is
    made again, so that a use after deletion is still reported.
*/
class OscAddressDataBlocks
{
public:
    /** Room for one instance of this size (at most the size of OscAddressData); throws
        std::bad_alloc when no block can be had. */
    static void* Allocate(std::size_t bytes);
    /** Gives back what Allocate gave. */
    static void Free(void* instance) noexcept;

    /** The instances a block holds. */
    static constexpr std::size_t instancesPerBlock = 32;
};
} // namespace kel
