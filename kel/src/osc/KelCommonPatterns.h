#pragma once

#include "osc/KelOscAddress.h"

namespace kel
{
/**
    The fixed addresses that message handlers compare patterns with: one accessor per text,
    each returning its own address built on first call (not an entry of the address cache,
    so clearing the cache leaves them). The accessor is named after the text without the
    leading '/', further '/' written '_'; the root is slash(), and "/delete", "/export" and
    "/switch" are Delete(), Export() and Switch().
*/
class CommonPatterns
{
public:
#define KEL_COMMON_PATTERN(name, text) static const OscAddress& name();
#include "osc/KelCommonPatternsList.h"
#undef KEL_COMMON_PATTERN
};
} // namespace kel
