#include "MaxSimHost.h"

#include <gtest/gtest.h>

TEST(MaxSdkHost, LoadsTheProbe)
{
    maxsim::Host host;
    host.LoadModule(MAXSDK_PROBE_MODULE);
    EXPECT_TRUE(host.HasClass("maxsim.probe~"));
}
