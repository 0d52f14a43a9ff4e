#pragma once

namespace kel
{
/** The fixed texts of quantities and dates. */
namespace FormattingTables
{
struct NamedQuantity
{
    double value;
    const char* text;
};

struct NamedQuantities
{
    const NamedQuantity* items;
    unsigned long size;

    const NamedQuantity* begin() const noexcept { return items; }
    const NamedQuantity* end() const noexcept { return items + size; }
};

/** Frequencies written by name whatever the general rule would give. */
NamedQuantities ExactFrequencies() noexcept;
/** Sample rates (whole Hz) written by name. */
NamedQuantities NamedSamplerates() noexcept;
/** "Sun" to "Sat", indexed by the day of the week from Sunday. */
const char* DayOfWeekName(int dayOfWeek) noexcept;
} // namespace FormattingTables
} // namespace kel
