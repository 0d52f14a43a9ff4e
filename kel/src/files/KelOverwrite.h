#pragma once

#include <cstdint>

namespace kel
{
/**
    The policy every writer applies to a file that already exists: Yes moves the old file to the
    Trash and writes anew; No, and any other value, makes writing over it an error.
*/
enum class Overwrite : uint8_t
{
    No = 0,
    Yes = 1
};
} // namespace kel
