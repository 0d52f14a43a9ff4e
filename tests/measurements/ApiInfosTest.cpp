/*
 * Checks the library's version texts, three product version lines and the address cache that
 * start-up fills and shut-down empties. Expected texts are put together at run time from the kel
 * library's own version, its build date and the current year, so only the Vorn numbers and first
 * years are literals. The last test builds the sibling product's addresses independently and
 * compares them with the keys of the global symbol map. That map is shared by the process, so the
 * calls there depend on their order: start, shut down, enter the addresses, shut down again.
 */
#include "measurements/VornApiInfos.h"
#include "measurements/VornOstrelVersion.h"
#include "measurements/VornTervalionVersion.h"
#include "measurements/VornVorn5MaxMspVersion.h"
#include "osc/KelOscAddressMap.h"
#include "utils/KelApiInfos.h"
#include "utils/KelSoftwareVersion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>
#include <set>
#include <string>

namespace
{
// Sets let the comparison ignore the order in which the map lists its keys. The result is a
// snapshot, so it has to be taken again after each start-up or shut-down.
std::set<std::string> cacheKeys()
{
    const auto keys = kel_test::TextsOf(kel::OscAddressMap::GetGlobalSymbols().GetKeys());
    return std::set<std::string>(keys.begin(), keys.end());
}

int currentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900: a field of 130 means 2030.
    return parts.tm_year + 1900;
}

/** The sibling product's addresses, written out from its list of forms ('#' is the key). */
std::set<std::string> siblingAddresses()
{
    const char* const strips[] = {"/#", "/speaker/#", "/speaker/#/delay", "/source/#", "/track/#", "/bus/#",
                                  "/channel/#", "/channel/#/equalizer", "/filter/#", "/filter/#/order",
                                  "/filter/#/freq", "/filter/#/Q", "/filter/#/gain", "/routing/input/#/adc",
                                  "/routing/output/#/master", "/output/#", "/microphone/#", "/source/#/xyz",
                                  "/source/#/aed", "/source/#/color", "/source/#/spread", "/speaker/#/aed",
                                  "/speaker/#/name", "/speaker/#/color", "/speaker/#/gain", "/row/#/name",
                                  "/col/#/name"};
    const char* const beams[] = {"/beam/#/direction", "/beam/#/direction/ae", "/beam/#/selectivity",
                                 "/beam/#/color",     "/beam/#/visible",      "/marker/#/freq",
                                 "/marker/#/color"};
    const char* const buses[] = {"/bus/#", "/bus/#/gain", "/bus/#/mute", "/bus/#/destination"};

    std::set<std::string> all;
    const auto add = [&all](const std::string& form, const std::string& key) {
        std::string text = form;
        // Replaces the first '#' only. A form without one would make find return npos and replace
        // throw.
        text.replace(text.find('#'), 1, key);
        all.insert(text);
    };
    // 27 forms with 128 keys give 3456 addresses, 7 beam forms with 8 keys add 56 and 4 bus forms
    // with 6 letters add 24: 3536 in total. "/bus/#" stands in two lists, but numbers and letters
    // keep its addresses apart.
    for (int i = 1; i <= 128; ++i)
        for (const char* form : strips)
            add(form, std::to_string(i));
    for (int j = 1; j <= 8; ++j)
        for (const char* form : beams)
            add(form, std::to_string(j));
    for (const char* letter : {"A", "B", "C", "D", "E", "F"})
        for (const char* form : buses)
            add(form, letter);
    return all;
}
} // namespace

TEST(VornApiInfos, LibraryVersionTexts)
{
    const std::string kel = kel::ApiInfos::GetVersionAsString(false).GetStdString();
    const std::string kelPrecise = kel::ApiInfos::GetVersionAsString(true).GetStdString();
    // Stops the test on failure, because both texts are building blocks of the expectations below.
    ASSERT_EQ(kelPrecise, kel + " (32-bit float)");

    EXPECT_EQ(Vorn::ApiInfos::GetVersionAsString(false, false).GetStdString(), "libvorn v7.1.1");
    EXPECT_EQ(Vorn::ApiInfos::GetVersionAsString(false, true).GetStdString(), "libvorn v7.1.1 (32-bit float)");
    EXPECT_EQ(Vorn::ApiInfos::GetVersionAsString(true, false).GetStdString(), "libvorn v7.1.1 including " + kel);
    // With both flags set the precision suffix comes once, at the very end, through the kel text.
    EXPECT_EQ(Vorn::ApiInfos::GetVersionAsString(true, true).GetStdString(),
              "libvorn v7.1.1 including " + kelPrecise);
}

TEST(VornApiInfos, FamilyVersionLines)
{
    const std::string build = kel::ApiInfos::GetBuildDateNicelyFormatted().GetStdString();
    // regex_match has to cover the whole text, so nothing may follow the two digits after the 'm'.
    // The assertion comes first because each expected line below embeds this text.
    ASSERT_TRUE(std::regex_match(build, std::regex("[0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}h[0-9]{2}m[0-9]{2}")))
        << build;
    const std::string years = std::to_string(currentYear());

    const struct
    {
        kel::String (*line)();
        const char* version;
        const char* firstYear;
    } rows[] = {
        {&Vorn::Vorn5MaxMspVersion::GetVersionAsString, "5.1.7", "2015"},
        {&Vorn::OstrelVersion::GetVersionAsString, "0.4.4", "2016"},
        {&Vorn::TervalionVersion::GetVersionAsString, "1.4.2", "2015"},
    };
    for (const auto& row : rows)
    {
        const std::string expected = std::string("version ") + row.version + " -- 32-bit float -- x64 -- Build " +
                                     build + " -- (c) " + row.firstYear + "-" + years;
        EXPECT_EQ(row.line().GetStdString(), expected);
    }

    // A first year that is the current one is not written as a range.
    const std::string sameYear =
        Vorn::details::getVersionAsString(kel::SoftwareVersion{1, 2, 3}, static_cast<unsigned>(currentYear()))
            .GetStdString();
    EXPECT_EQ(sameYear, "version 1.2.3 -- 32-bit float -- x64 -- Build " + build + " -- (c) " + years);
}

// One process: the start-up, the shut-down and the sibling product's addresses in the cache.
TEST(VornApiInfos, StartUpShutDownAndSiblingAddresses)
{
    const std::set<std::string> sibling = siblingAddresses();
    // A form added to or dropped from the lists above changes this count, as would two forms that
    // yield the same address.
    ASSERT_EQ(sibling.size(), 3536u);

    // Outside Live the start-up enters none of them.
    EXPECT_EQ(Vorn::ApiInfos::InitializeLibrary(), kel::ApiInfos::InitializeLibrary());
    const std::set<std::string> started = cacheKeys();
    EXPECT_FALSE(started.empty());
    EXPECT_EQ(started.count("/speaker/128/delay"), 0u);
    EXPECT_EQ(started.count("/bus/F/destination"), 0u);

    Vorn::ApiInfos::ShutdownLibrary();
    // The cache must be empty here, or the start-up's own keys would spoil the exact comparison
    // below.
    EXPECT_TRUE(cacheKeys().empty());

    // Exactly these addresses, no more.
    Vorn::ApiInfos::InitializeSymbolsForAbletonLive();
    EXPECT_EQ(cacheKeys(), sibling);
    EXPECT_EQ(sibling.count("/speaker/129"), 0u);
    EXPECT_EQ(sibling.count("/filter/1/Q"), 1u);

    // The pooled addresses parse back to their words.
    const kel::OscAddress& address = kel::OscAddressMap::GetGlobalSymbols()["/routing/output/128/master"];
    EXPECT_EQ(kel_test::TextsOf(address.GetComponents()), (std::vector<std::string>{"routing", "output", "128", "master"}));

    Vorn::ApiInfos::ShutdownLibrary();
    EXPECT_TRUE(cacheKeys().empty());
}
