#pragma once

#include "MaxSimHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

/** A host with the probe object loaded; boxes are made from their arguments. */
class MaxSdkProbeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(MAXSDK_PROBE_MODULE);
    }

    t_object* create(const std::string& arguments = "")
    {
        t_object* box = host->CreateBox("maxsim.probe~ " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        return box;
    }

    /** The first console line with this text, or null; valid until the next call. */
    const maxsim::ConsoleLine* findLine(const std::string& text) const
    {
        for (const maxsim::ConsoleLine& line : host->GetConsole())
            if (line.text == text)
            {
                found = line;
                return &found;
            }
        return nullptr;
    }

    std::unique_ptr<maxsim::Host> host;

private:
    mutable maxsim::ConsoleLine found;
};
