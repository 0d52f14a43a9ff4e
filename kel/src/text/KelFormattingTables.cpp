/*
 * Holds constant name tables and hands them out as pointer-and-size views, which stay valid
 * because the arrays have static storage.
 */
#include "text/KelFormattingTables.h"

namespace kel
{
namespace FormattingTables
{
namespace
{
// Not sorted by value, so a search has to scan it.
const NamedQuantity exactFrequencies[] = {
    {44100.0, "44.1 kHz"},   {48000.0, "48 kHz"},     {96000.0, "96 kHz"},   {22050.0, "22.05 kHz"},
    {88200.0, "88.2 kHz"},   {176400.0, "176.4 kHz"}, {352800.0, "352.8 kHz"}, {384000.0, "384 kHz"},
};

// Repeats all values of the table above with the same texts, and adds 8, 16, 32, 128, 192 and 256
// kHz.
const NamedQuantity namedSamplerates[] = {
    {8000.0, "8 kHz"},       {16000.0, "16 kHz"},     {22050.0, "22.05 kHz"}, {32000.0, "32 kHz"},
    {44100.0, "44.1 kHz"},   {48000.0, "48 kHz"},     {88200.0, "88.2 kHz"},  {96000.0, "96 kHz"},
    {128000.0, "128 kHz"},   {176400.0, "176.4 kHz"}, {192000.0, "192 kHz"},  {256000.0, "256 kHz"},
    {352800.0, "352.8 kHz"}, {384000.0, "384 kHz"},
};

const char* const dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
} // namespace

NamedQuantities ExactFrequencies() noexcept
{
    // The size follows from the array, so a new entry needs no other change.
    return {exactFrequencies, sizeof(exactFrequencies) / sizeof(exactFrequencies[0])};
}

NamedQuantities NamedSamplerates() noexcept
{
    return {namedSamplerates, sizeof(namedSamplerates) / sizeof(namedSamplerates[0])};
}

const char* DayOfWeekName(int dayOfWeek) noexcept
{
    // An index outside 0 to 6 gives "Sun" instead of reading past the array.
    return dayOfWeek >= 0 && dayOfWeek < 7 ? dayNames[dayOfWeek] : dayNames[0];
}
} // namespace FormattingTables
} // namespace kel
