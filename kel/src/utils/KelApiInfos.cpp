#include "utils/KelApiInfos.h"

#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscVocabulary.h"

namespace kel
{
void ApiInfos::PreInitializeOscSymbols()
{
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    const char* const* const texts = OscVocabulary::GetTexts();
    for (unsigned long i = 0; i < OscVocabulary::numTexts; ++i)
        cache[texts[i]];

#define KEL_COMMON_PATTERN(name, text) CommonPatterns::name();
#include "osc/KelCommonPatternsList.h"
#undef KEL_COMMON_PATTERN
}
} // namespace kel
