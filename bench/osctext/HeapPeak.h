#pragma once

#include <cstddef>

namespace bench_heap
{
/** Bytes held through operator new now, and the most held since the last ResetPeak. This
    executable replaces the global operator new and delete (single-threaded use). */
std::size_t Live() noexcept;
std::size_t Peak() noexcept;
void ResetPeak() noexcept;
} // namespace bench_heap
