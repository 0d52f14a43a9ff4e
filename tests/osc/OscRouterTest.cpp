#include "OscTestSupport.h"

#include "osc/KelOscRouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kel::OscAddressPattern;
using kel::OscMessage;
using kel::OscRouter;
using kel::String;
using kel::StringArray;
using osc_test::StringArrayOf;

namespace
{
/** Every call as "kind index text". */
struct Journal : OscRouter::Listener
{
    std::vector<std::string> calls;
    void PrefixMatched(const OscMessage& rest, unsigned int index) override
    {
        calls.push_back("prefix " + std::to_string(index) + " " + rest.ToString().GetStdString());
    }
    void AddressMatched(const OscMessage& message, unsigned int index) override
    {
        calls.push_back("address " + std::to_string(index) + " " + message.ToString().GetStdString());
    }
    void NothingMatched(const OscMessage& message) override
    {
        calls.push_back("nothing " + message.ToString().GetStdString());
    }
};

struct Routed
{
    bool matched;
    std::vector<std::string> calls;
};

Routed route(std::initializer_list<const char*> prefixes, const char* address, int argument = 7)
{
    OscRouter router;
    Journal journal;
    router.AddListener(&journal);
    router.AddListener(&journal);
    router.SetPrefixes(StringArrayOf(prefixes));
    OscMessage message{OscAddressPattern(address)};
    message.Add(argument);
    const bool matched = router.Route(message);
    return {matched, journal.calls};
}
} // namespace

TEST(OscRouter, RoutesByWholeLeadingWords)
{
    const struct
    {
        std::initializer_list<const char*> prefixes;
        const char* address;
        bool matched;
        std::vector<std::string> calls;
    } rows[] = {
        {{"/dsp", "/preset"}, "/dsp/mute", true, {"prefix 0 /mute 7"}},
        {{"/dsp", "/preset"}, "/dsp", true, {"address 0 /dsp 7"}},
        {{"/dsp", "/preset"}, "/gain", false, {"nothing /gain 7"}},
        {{"/ds"}, "/dsp/mute", false, {"nothing /dsp/mute 7"}},
        {{"/source/*"}, "/source/1/gain", true, {"prefix 0 /gain 7"}},
        {{"/source/*"}, "/source/2", true, {"address 0 /source/2 7"}},
        {{"/source/*"}, "/source", false, {"nothing /source 7"}},
        {{}, "/a", false, {"nothing /a 7"}},
        {{"/a", "/a/b"}, "/a/b/c", true, {"prefix 1 /c 7", "prefix 0 /b/c 7"}},
        {{"/a/b", "/a/c"}, "/a/c", true, {"address 1 /a/c 7"}},
    };
    for (const auto& row : rows)
    {
        const Routed routed = route(row.prefixes, row.address);
        EXPECT_EQ(routed.matched, row.matched) << row.address;
        EXPECT_EQ(routed.calls, row.calls) << row.address;
    }
}

TEST(OscRouter, InvalidPrefixKeepsThoseBuiltBefore)
{
    OscRouter router;
    const osc_test::QuietLog quiet;
    EXPECT_THROW(router.SetPrefixes(StringArrayOf({"/a", "/b c", "/d"})), kel::Exception);
    EXPECT_TRUE(router.Route(OscMessage(OscAddressPattern("/a/x"))));
    EXPECT_FALSE(router.Route(OscMessage(OscAddressPattern("/d"))));
    router.SetPrefixes(StringArray());
    EXPECT_FALSE(router.Route(OscMessage(OscAddressPattern("/a/x"))));
}
