#include "osc/KelCommonPatterns.h"

namespace kel
{
#define KEL_COMMON_PATTERN(name, text)                                                                                 \
    const OscAddress& CommonPatterns::name()                                                                           \
    {                                                                                                                  \
        static const OscAddress address(text);                                                                         \
        return address;                                                                                                \
    }
#include "osc/KelCommonPatternsList.h"
#undef KEL_COMMON_PATTERN
} // namespace kel
