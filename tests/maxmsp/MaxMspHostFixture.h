#pragma once

#include "MaxSdk.h"
#include "MaxSimHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/**
    A stand-in host with one plain class of the test process, "maxmsp.unit": a box with a dump
    outlet (stored under "dumpout") unless made with the argument "nodump". The binding's
    functions are called on such a box and what reaches the console and the outlet is read back.
*/
class MaxMspHostFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new "maxmsp.unit" box. */
    t_object* makeBox(const std::string& arguments = "");

    /** The console texts after the given sequence number, in order. */
    std::vector<std::string> consoleTexts(uint64_t after = 0) const;
    /** The console lines of that kind only. */
    std::vector<std::string> consoleTexts(maxsim::ConsoleKind kind, uint64_t after = 0) const;

    std::unique_ptr<maxsim::Host> host;
};
