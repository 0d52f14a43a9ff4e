/*
 * Runs the library's start-up as a chain of guarded steps and builds its version and build-date
 * texts. InitializeLibrary passes each step to runStep and gathers the outcomes in one flag. The
 * processor set-up, the AVX test and the build-date texts are reached through the shared table
 * from platform(). Start-up fills the global address cache that ShutdownLibrary empties.
 */
#include "utils/KelApiInfos.h"

#include "IppCore.h"
#include "common/KelConsoleLog.h"
#include "delays/KelDelayInterpolationSettings.h"
#include "geometry/KelCoordinatesFormat.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscVocabulary.h"
#include "spherical/KelSphericalHarmonic.h"
#include "utils/KelColors.h"
#include "utils/KelSoftwareVersion.h"
#include "utils/KelSystemInfos.h"

#include <cstdio>

namespace kel
{
namespace
{
constexpr SoftwareVersion libraryVersion{5, 0, 2};

/** The type of every sample the library processes. */
using SampleWord = float;

/** Runs one start-up step; an exception counts as a failure and stops nothing else. */
template <typename Fn>
bool runStep(Fn&& fn) noexcept
{
    try
    {
        return fn();
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

// The table is made on first use and handed out by mutable reference, so a changed entry affects
// later calls. The date and time are those at which this source file was compiled.
ApiInfos::Platform& ApiInfos::platform()
{
    static Platform p{&ApiInfos::initializeProcessor, &SystemInfos::SupportsAVX, __DATE__, __TIME__};
    return p;
}

bool ApiInfos::InitializeLibrary()
{
    // The step reports true itself, so only an exception makes it fail.
    bool result = runStep([] {
        SystemInfos::InitializeSystemInfos();
        return true;
    });
    // The &= operator, unlike &&, evaluates its right side even when result is already false, so a
    // failed step does not keep later ones from running.
    result &= runStep([] {
        PreInitializeOscSymbols();
        return true;
    });
    result &= runStep(platform().initializeProcessor);

    // One look-up per table, so that each exists before any object uses it.
    result &= runStep([] { return Coordinates::IsValidFormat(String("aed")); });
    result &= runStep([] { return Colors::IsValid(String("blue")); });
    result &= runStep([] { return SphericalHarmonic::IsValidSortingName(String("ACN")); });
    result &= runStep([] { return SphericalHarmonic::IsValidNormalizationName(String("N3D")); });
    result &= runStep([] { return DelayInterpolationSettings::IsValidInterpolationMode(String("linear")); });

    // Missing AVX only prints a warning and leaves result alone; a test that throws counts as
    // unsupported too.
    if (!runStep(platform().supportsAvx))
        ConsoleLog::Print(String("AVX is not supported by this CPU. The program might crash..."));
    return result;
}

void ApiInfos::ShutdownLibrary()
{
    OscAddressMap::GetGlobalSymbols().Clear();
}

void ApiInfos::PreInitializeOscSymbols()
{
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    const char* const* const texts = OscVocabulary::GetTexts();
    // The indexing is done for its side effect of entering the word; the value is not needed.
    for (unsigned long i = 0; i < OscVocabulary::numTexts; ++i)
        cache[texts[i]];

// The included list expands to one call per entry, which builds that address. The macro must be
// defined before the include, and its text argument is unused here.
#define KEL_COMMON_PATTERN(name, text) CommonPatterns::name();
#include "osc/KelCommonPatternsList.h"
#undef KEL_COMMON_PATTERN
}

bool ApiInfos::initializeProcessor()
{
    const IppStatus initStatus = ippInit();
    Ipp64u features = 0;
    Ipp32u cpuidInfo[4] = {0, 0, 0, 0};
    const IppStatus getStatus = ippGetCpuFeatures(&features, cpuidInfo);
    const IppStatus setStatus = ippSetCpuFeatures(features);
    // Anything but ippStsNoErr counts as a failure, IPP's warnings included.
    return initStatus == ippStsNoErr && getStatus == ippStsNoErr && setStatus == ippStsNoErr;
}

//==============================================================================
String ApiInfos::GetVersionAsString(bool withPrecision)
{
    String text = String("libkel v") << libraryVersion.ToString();
    if (withPrecision)
        text << " (" << GetFloatingPointPrecisionString() << ")";
    return text;
}

String ApiInfos::GetFloatingPointPrecisionString()
{
    // The number follows SampleWord, 4 bytes * 8 = 32, but the word "float" is fixed text.
    return String(static_cast<int>(sizeof(SampleWord) * 8)) << "-bit float";
}

String ApiInfos::GetCpuWordSizeAsString()
{
    return String("x64");
}

String ApiInfos::GetBuildDateNicelyFormatted()
{
    return formatBuildDate(platform().buildDate, platform().buildTime);
}

String ApiInfos::formatBuildDate(const char* date, const char* time)
{
    char month[16] = {};
    int day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    // %d skips the extra blank the compiler puts before a one-digit day, and %02d below writes it
    // with a zero. The limit of 15 leaves room for the terminator; fields that cannot be read keep
    // their zeros.
    std::sscanf(date, "%15s %d %d", month, &day, &year);
    std::sscanf(time, "%d:%d:%d", &hours, &minutes, &seconds);

    char text[96];
    std::snprintf(text, sizeof(text), "%02d %s %d %02dh%02dm%02d", day, month, year, hours, minutes, seconds);
    return String(text);
}
} // namespace kel
