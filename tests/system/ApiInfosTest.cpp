/*
 * Checks the library's version and build texts, its start-up and shut-down, and the ippCore calls
 * that the start-up rests on. The tests swap entries of ApiInfos's platform table through
 * ScopedPlatform, run InitializeLibrary inside LogOf and compare its result, its log and the size
 * of the global OSC symbol table. That table belongs to the whole process, so a test that shuts
 * the library down initialises it again before it ends.
 */
#include "IppCore.h"
#include "osc/KelOscAddressMap.h"
#include "utils/KelApiInfos.h"
#include "utils/KelSoftwareVersion.h"
#include "utils/KelSystemInfos.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using kel::ApiInfos;
using kel::String;

namespace kel
{
// Opens members of ApiInfos to the tests. platform() hands out a reference, so writing through it
// changes what ApiInfos itself uses.
class ApiInfosTestAccess
{
public:
    using Platform = ApiInfos::Platform;
    static Platform& platform() { return ApiInfos::platform(); }
    static String formatBuildDate(const char* date, const char* time) { return ApiInfos::formatBuildDate(date, time); }
};
} // namespace kel

using Access = kel::ApiInfosTestAccess;

namespace
{
// Compared with the whole log, so the final line feed counts and any further line fails the test.
const std::string avxLine = "AVX is not supported by this CPU. The program might crash...\n";

/** Replaces what the start-up asks of the platform for the life of the scope. */
class ScopedPlatform
{
public:
    // Copies the whole table, so the destructor undoes whatever entries were changed, also when an
    // assertion leaves the test early.
    ScopedPlatform() : saved(Access::platform()) {}
    ~ScopedPlatform() { Access::platform() = saved; }
    // Leads to the live table, not to the saved copy; this is why even a const ScopedPlatform can
    // change entries.
    Access::Platform* operator->() const { return &Access::platform(); }

private:
    Access::Platform saved;
};

bool yes()
{
    return true;
}

bool no()
{
    return false;
}

// Fails by an exception, where no() fails by its return value.
bool raises()
{
    throw std::runtime_error("processor set-up failed");
}

unsigned long cacheSize()
{
    return kel::OscAddressMap::GetGlobalSymbols().GetKeys().Size();
}
} // namespace

TEST(ApiInfos, VersionTexts)
{
    EXPECT_EQ(ApiInfos::GetVersionAsString(false).GetStdString(), "libkel v5.0.2");
    EXPECT_EQ(ApiInfos::GetVersionAsString(true).GetStdString(), "libkel v5.0.2 (32-bit float)");
    EXPECT_EQ(ApiInfos::GetFloatingPointPrecisionString().GetStdString(), "32-bit float");
    EXPECT_EQ(ApiInfos::GetCpuWordSizeAsString().GetStdString(), "x64");
    EXPECT_EQ((kel::SoftwareVersion{10, 0, 12}.ToString().GetStdString()), "10.0.12");
    EXPECT_EQ((kel::SoftwareVersion{5, 0, 2}.ToString().GetStdString()), "5.0.2");
}

TEST(ApiInfos, BuildDateFromTheCompilerTexts)
{
    // The compiler pads a day below 10 with a blank ("May  4 2020"), which has to come out as
    // "04".
    const struct
    {
        const char* date;
        const char* time;
        const char* text;
    } cases[] = {
        {"May  4 2020", "15:19:29", "04 May 2020 15h19m29"},
        {"Jan  1 2021", "09:05:07", "01 Jan 2021 09h05m07"},
        {"Dec 31 1999", "23:59:59", "31 Dec 1999 23h59m59"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Access::formatBuildDate(c.date, c.time).GetStdString(), c.text);
        // Ends with each round, so after the loop the table holds the library's own texts again.
        const ScopedPlatform platform;
        platform->buildDate = c.date;
        platform->buildTime = c.time;
        EXPECT_EQ(ApiInfos::GetBuildDateNicelyFormatted().GetStdString(), c.text);
    }

    // The library's own texts, read back by python.
    const std::string date = Access::platform().buildDate;
    const std::string time = Access::platform().buildTime;
    const std::string expected = kel_test::RunPython(
        "import sys, time\n"
        "t = time.strptime(sys.argv[1] + ' ' + sys.argv[2], '%b %d %Y %H:%M:%S')\n"
        "sys.stdout.write(time.strftime('%d %b %Y %Hh%Mm%S', t))\n",
        {date, time});
    // A text that strptime cannot parse ends python with an exception and nothing on its standard
    // output, so an empty answer means a malformed date or time.
    ASSERT_FALSE(expected.empty()) << date << " " << time;
    EXPECT_EQ(ApiInfos::GetBuildDateNicelyFormatted().GetStdString(), expected);
}

TEST(ApiInfos, InitialisationBuildsTheTablesAndWarnsWithoutAvx)
{
    // The symbols may already be filled by this point, so the test makes its own empty start.
    ApiInfos::ShutdownLibrary();
    EXPECT_EQ(cacheSize(), 0u);

    bool result = false;
    std::string log = kel_test::LogOf([&] { result = ApiInfos::InitializeLibrary(); });
    EXPECT_TRUE(result);
    // Depends on the processor at hand; the block below forces both answers.
    EXPECT_EQ(log, kel::SystemInfos::SupportsAVX() ? "" : avxLine);
    EXPECT_GT(cacheSize(), 100u);

    {
        const ScopedPlatform platform;
        platform->supportsAvx = &no;
        // Runs on a library that is already initialised: a repeated call succeeds too, and gives
        // the warning again.
        log = kel_test::LogOf([&] { result = ApiInfos::InitializeLibrary(); });
        EXPECT_TRUE(result);
        EXPECT_EQ(log, avxLine);

        platform->supportsAvx = &yes;
        log = kel_test::LogOf([&] { result = ApiInfos::InitializeLibrary(); });
        EXPECT_TRUE(result);
        EXPECT_EQ(log, "");
    }

    // Shutting down empties the cache; the library stays usable and it fills again.
    ApiInfos::ShutdownLibrary();
    EXPECT_EQ(cacheSize(), 0u);
    // Looking up an unknown address adds it, which takes the count from 0 to 1.
    kel::OscAddressMap::GetGlobalSymbols()["/after/shutdown"];
    EXPECT_EQ(cacheSize(), 1u);
    EXPECT_TRUE(ApiInfos::InitializeLibrary());
}

TEST(ApiInfos, AFailingStepDoesNotStopTheLaterOnes)
{
    // Both ways a step can fail, returning false and throwing, must end in a false result, with no
    // exception leaving InitializeLibrary.
    for (bool (*failing)() : {&no, &raises})
    {
        ApiInfos::ShutdownLibrary();
        const ScopedPlatform platform;
        platform->initializeProcessor = failing;
        platform->supportsAvx = &no;
        // Starts as true, so that the false below can only come from the call.
        bool result = true;
        const std::string log = kel_test::LogOf([&] { result = ApiInfos::InitializeLibrary(); });
        EXPECT_FALSE(result);
        EXPECT_EQ(log, avxLine); // the step after the look-ups still ran
        EXPECT_GT(cacheSize(), 100u);
    }
    // The last round's scope has put the real platform back, so this succeeds and refills the
    // table for later tests.
    EXPECT_TRUE(ApiInfos::InitializeLibrary());
}

TEST(ApiInfos, ProcessorStandInReportsTheFeaturesOfThisMachine)
{
    Ipp64u features = 0;
    Ipp32u regs[4] = {0, 0, 0, 0};
    ASSERT_EQ(ippInit(), ippStsNoErr);
    ASSERT_EQ(ippGetCpuFeatures(&features, regs), ippStsNoErr);
    EXPECT_EQ(ippGetCpuFeatures(nullptr, regs), ippStsNullPtrErr);
    EXPECT_EQ(ippSetCpuFeatures(features), ippStsNoErr);
    // A set smaller than the machine's own is accepted too.
    EXPECT_EQ(ippSetCpuFeatures(features & ~Ipp64u(ippCPUID_SSE)), ippStsNoErr);

    // The leaf-1 registers carry the AVX bit the system information reads.
    EXPECT_EQ((regs[2] & (1u << 28)) != 0, kel::SystemInfos::SupportsAVX());
    // Checked one way only: a clear ippCPUID_AVX says nothing here about SupportsAVX().
    if ((features & ippCPUID_AVX) != 0)
    {
        EXPECT_TRUE(kel::SystemInfos::SupportsAVX());
    }
    // The blank in front lets a search for " sse2" find the flag even when it is the first.
    const std::string flags = " " + kel_test::RunPython(
        "for l in open('/proc/cpuinfo'):\n"
        "    if l.startswith('flags'):\n"
        "        print(l.split(':', 1)[1].strip()); break\n");
    EXPECT_EQ((features & ippCPUID_SSE2) != 0, flags.find(" sse2") != std::string::npos);
    EXPECT_EQ((features & ippCPUID_AVX2) != 0, flags.find(" avx2") != std::string::npos);

    // Those of the listed features that this machine lacks. With none lacking there is nothing to
    // refuse, and the check is skipped.
    const Ipp64u missing = ~features & (ippCPUID_SSE | ippCPUID_SSE2 | ippCPUID_SSE3 | ippCPUID_SSSE3 |
                                        ippCPUID_SSE41 | ippCPUID_SSE42 | ippCPUID_AVX | ippCPUID_AVX2 | ippCPUID_FMA);
    if (missing != 0)
    {
        EXPECT_EQ(ippSetCpuFeatures(features | missing), ippStsFeatureNotSupported);
    }
}
