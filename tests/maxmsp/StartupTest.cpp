/*
 * Exercises the binding's start-up and class registration against a simulated host, without
 * creating an object. The start-up tests build a host with a chosen version, run
 * InitializeEverything with a stub library and read back what was recorded, so the host must exist
 * before the call. The class tests register methods and attributes on a fresh class, then ask the
 * host what arrived. Failures injected through the host's faults must be set before the calls they
 * affect.
 */
#include "MaxClassSetup.h"
#include "MaxCommonSymbols.h"
#include "MaxMspHostFixture.h"
#include "MaxStartup.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

using maxsim::ConsoleKind;

namespace
{
// The version is read while the local host is alive, and the host is gone when the function
// returns. Calls therefore follow one another without two hosts existing together.
int majorVersionUnder(short maxVersion)
{
    maxsim::Host::Settings settings;
    settings.maxVersion = maxVersion;
    maxsim::Host host(settings);
    return maxmsp::GetMaxMajorVersion();
}

// Counts its start-ups in static members that nothing resets, so the expected totals hold only
// while a single test uses this type. InitializeLibrary returns false, and the tests expect the
// rest of the start-up to take place all the same.
struct QuietLibrary
{
    static int initializations;
    static int liveInitializations;
    static bool InitializeLibrary()
    {
        ++initializations;
        return false;
    }
    static void InitializeSymbolsForAbletonLive() { ++liveInitializations; }
    static void ShutdownLibrary() {}
};
int QuietLibrary::initializations = 0;
int QuietLibrary::liveInitializations = 0;

struct ThrowingLibrary
{
    static bool InitializeLibrary() { throw std::runtime_error("library"); }
    static void InitializeSymbolsForAbletonLive() {}
    static void ShutdownLibrary() {}
};

void noArgument(t_object*)
{
}

void gimme(t_object*, t_symbol*, long, t_atom*)
{
}

// Gives offsetof real positions for the attributes. The header comes first because Max treats a
// pointer to an instance as a pointer to its t_object.
struct Attributes
{
    t_object header;
    t_atom_long count;
    t_symbol* label;
};

class ClassSetupTest : public MaxMspHostFixture
{
protected:
    // The trailing 0 ends the variable argument list of class_new and must stay last.
    t_class* makeClass(const char* name)
    {
        return class_new(name, reinterpret_cast<method>(&makeNothing), nullptr, static_cast<long>(sizeof(Attributes)),
                         nullptr, A_GIMME, 0);
    }
    // Returning null is enough here, since the tests inspect the class and make no instance.
    static void* makeNothing(t_symbol*, long, t_atom*) { return nullptr; }
};
} // namespace

TEST(MaxMajorVersion, IsTheFirstOfTheLastThreeHexadecimalDigits)
{
    EXPECT_EQ(majorVersionUnder(0x813), 8);
    EXPECT_EQ(majorVersionUnder(0x705), 7);
    EXPECT_EQ(majorVersionUnder(0x900), 9);
    // Digits above the last three are dropped: 0x1813 is read as 0x813, which gives 8.
    EXPECT_EQ(majorVersionUnder(0x1813), 8);
    // The digit A is not a decimal one, so the result is 0 and not 10.
    EXPECT_EQ(majorVersionUnder(0xA13), 0);
    // With fewer than three digits the third counts as 0: 0x42 is 0x042.
    EXPECT_EQ(majorVersionUnder(0x42), 0);
    EXPECT_EQ(majorVersionUnder(0x5), 0);
    EXPECT_EQ(majorVersionUnder(0), 0);
}

TEST(InitializeEverything, RecordsTheHostAndTheMainThread)
{
    {
        maxsim::Host::Settings settings;
        settings.maxVersion = 0x705;
        maxsim::Host host(settings);
        maxmsp::InitializeEverything<QuietLibrary>();
        EXPECT_FALSE(maxmsp::IsRunningInMax8OrHigher());
    }
    maxsim::Host host;
    maxmsp::InitializeEverything<QuietLibrary>();
    // One library start-up for each of the two calls: a repeated call is not skipped.
    EXPECT_EQ(QuietLibrary::initializations, 2);
    EXPECT_TRUE(maxmsp::IsRunningInMax8OrHigher());
    EXPECT_FALSE(maxmsp::IsRunningInAbletonLive());
    EXPECT_EQ(QuietLibrary::liveInitializations, 0);
    // gensym returns the same pointer for the same text, so comparing pointers proves the symbol
    // was interned.
    EXPECT_EQ(maxmsp::CommonSymbols::sym_FullPacket, gensym("FullPacket"));
    EXPECT_EQ(maxmsp::CommonSymbols::sym_state, gensym("state"));
    EXPECT_EQ(maxmsp::CommonSymbols::sym_KEMAR, gensym("KEMAR"));
    EXPECT_TRUE(maxmsp::IsMainThread());
    // Starts as true so that the check fails unless the thread really stores false. The join comes
    // before the read, so there is no race on the variable.
    bool elsewhere = true;
    std::thread([&] { elsewhere = maxmsp::IsMainThread(); }).join();
    EXPECT_FALSE(elsewhere);

    // A library whose start-up raises changes nothing of the rest.
    maxmsp::InitializeEverything<ThrowingLibrary>();
    EXPECT_TRUE(maxmsp::IsRunningInMax8OrHigher());
}

TEST(MessageManager, CountsInstances)
{
    int count = 0;
    maxmsp::InitializeMessageManager(count);
    maxmsp::InitializeMessageManager(count);
    // The counter belongs to the caller and is changed by reference. Two starts and one stop leave
    // 1, so a stop takes off one use instead of resetting the count.
    EXPECT_EQ(count, 2);
    maxmsp::StopMessageManager(count);
    EXPECT_EQ(count, 1);
}

TEST_F(ClassSetupTest, MethodsAndAttributesAreRegisteredAsAsked)
{
    t_class* c = makeClass("maxmsp.setup");
    maxmsp::AddClassFlagNewDictionary(c);
    EXPECT_EQ(c->c_flags & CLASS_FLAG_NEWDICTIONARY, CLASS_FLAG_NEWDICTIONARY);
    maxmsp::AddMethodNoArgument(c, maxmsp::AsMethod(&noArgument), "/stop");
    maxmsp::AddMethodGimme(c, maxmsp::AsMethod(&gimme), "/dump");
    maxmsp::AddMethodAnything(c, maxmsp::AsMethod(&gimme));
    maxmsp::AddMethodFullPacket(c, maxmsp::AsMethod(&gimme));
    maxmsp::AddDspChainMethod(c, maxmsp::AsMethod(&noArgument));
    maxmsp::AddAssistMethod(c, maxmsp::AsMethod(&noArgument));
    maxmsp::AddDblClickMethod(c, maxmsp::AsMethod(&noArgument));

    // The last argument decides user access: false leaves only ATTR_SET_DEFER_LOW, as expected for
    // "count" below, while true adds ATTR_SET_OPAQUE_USER, as for "label".
    maxmsp::ClassAttrLongOffset(c, "count", static_cast<long>(offsetof(Attributes, count)), false);
    maxmsp::ClassAttrAccessors(c, "count", nullptr, nullptr);
    maxmsp::ClassAttrFilterClip(c, "count", 1.0, 250.0);
    maxmsp::ClassAttrDefault(c, "count", "1");
    maxmsp::ClassAttrSymOffset(c, "label", static_cast<long>(offsetof(Attributes, label)), true);
    maxmsp::ClassAttrDefault(c, "label", "");
    // "mc" borrows the offset of count; with no instance made, the two attributes never meet in
    // memory.
    maxmsp::ClassAttrLongOffset(c, "mc", static_cast<long>(offsetof(Attributes, count)), true);
    maxmsp::ClassAttrStyleOnOff(c, "mc");
    maxmsp::ClassRegister(c);

    EXPECT_TRUE(host->HasClass("maxmsp.setup"));
    // The names are expected in the order of the calls above.
    EXPECT_EQ(host->GetMethodNames("maxmsp.setup"),
              (std::vector<std::string>{"/stop", "/dump", "anything", "FullPacket", "dsp64", "assist", "dblclick"}));
    // "parameter_enable" is expected although no call here names it.
    EXPECT_EQ(host->GetAttributeNames("maxmsp.setup"), (std::vector<std::string>{"count", "label", "mc", "parameter_enable"}));
    EXPECT_EQ(host->GetAttributeFlags("maxmsp.setup", "count"), ATTR_SET_DEFER_LOW);
    EXPECT_EQ(host->GetAttributeFlags("maxmsp.setup", "label"), ATTR_SET_DEFER_LOW | ATTR_SET_OPAQUE_USER);
    EXPECT_EQ(host->GetAttributeAttribute("maxmsp.setup", "count", "default"), "1");
    EXPECT_EQ(host->GetAttributeAttribute("maxmsp.setup", "mc", "style"), "onoff");
    EXPECT_TRUE(host->GetConsole().empty());
}

TEST_F(ClassSetupTest, FailuresArePostedAndRegistrationGoesOn)
{
    // Two of the three methods fail, with the working "/dump" added after them, so the list below
    // shows that one failure neither stops the next call nor gets a good method reported.
    host->GetFaults().failingMethods = {"/stop", "anything"};
    host->GetFaults().classRegisterFails = true;
    t_class* c = makeClass("maxmsp.failing");
    maxmsp::AddMethodNoArgument(c, maxmsp::AsMethod(&noArgument), "/stop");
    maxmsp::AddMethodAnything(c, maxmsp::AsMethod(&gimme));
    maxmsp::AddMethodGimme(c, maxmsp::AsMethod(&gimme), "/dump");
    maxmsp::ClassRegister(c);
    EXPECT_EQ(consoleTexts(ConsoleKind::post),
              (std::vector<std::string>{"error when adding method /stop ", "error when adding method anything ",
                                        "error in when registering class "}));
    // The class name is empty because these posts belong to no object.
    EXPECT_EQ(host->GetConsole()[0].className, "");
    EXPECT_FALSE(host->HasClass("maxmsp.failing"));
}
