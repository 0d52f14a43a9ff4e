#pragma once

#include <cstddef>
#include <string>

namespace kel_test
{
/**
    A heap profile of what a span of a test keeps, under AddressSanitizer: from Start() on, the
    blocks malloc gives and has not taken back are recorded (the sanitizer's malloc hooks, into a
    fixed table that allocates nothing); Report() groups those still held by the stack that
    allocated them (the sanitizer's record of each block) and prints the largest groups, so that
    a test which finds memory kept names where it was allocated. Without AddressSanitizer it
    records nothing and reports that it cannot. One span at a time, for the process's life.
*/
class NewHeapBlocks
{
public:
    static void Start();

    /** Stops recording (Report() does too). */
    static void Stop();

    /** The largest groups of blocks held since Start(), by bytes: their bytes and count, then
        the frames that allocated them, at most frames of each. */
    static std::string Report(std::size_t groups = 6, std::size_t frames = 14);
};
} // namespace kel_test
