// What the audio thread does with an OSC interface every block allocates nothing.

#include "osc/KelOscInterface.h"

#include "AllocationCount.h"

#include <gtest/gtest.h>

using kel::OscAddressPattern;
using kel::OscInterface;
using kel::OscMessage;

TEST(OscInterfaceAllocations, EmptyDrainsAndPlainMessagesPassingTheCommonDispatchDoNotAllocate)
{
    OscInterface interface;
    OscMessage gain{OscAddressPattern("/gain")};
    // One message carries an argument, the next has three address parts, and the last shares its
    // leading characters with "/post" without being that address, so the common dispatch has to
    // refuse each on a different ground.
    gain.Add(0.5f);
    const OscMessage nested{OscAddressPattern("/source/3/gain")};
    const OscMessage post{OscAddressPattern("/posted")};
    // First calls build the fixed addresses.
    interface.ProcessCommonMessage(gain, 0);
    interface.ProcessCommonMessage(nested, 0);
    interface.ProcessCommonMessage(post, 0);
    interface.ProcessMessageOrBundleInQueue(0, false);

    // Read after the warm-up calls, so whatever they allocated stays out of the difference. The
    // expectations inside the loop run in the measured stretch too.
    const long before = kel_test::AllocationsOfThisThread();
    for (int i = 0; i < 100; ++i)
    {
        // An empty queue answers true in both modes.
        EXPECT_TRUE(interface.ProcessMessageOrBundleInQueue(0, false));
        EXPECT_TRUE(interface.ProcessMessageOrBundleInQueue(0, true));
        EXPECT_FALSE(interface.ProcessCommonMessage(gain, 0));
        EXPECT_FALSE(interface.ProcessCommonMessage(nested, 0));
        EXPECT_FALSE(interface.ProcessCommonMessage(post, 0));
    }
    EXPECT_EQ(kel_test::AllocationsOfThisThread() - before, 0);
}
