#pragma once

// Shared by the snapshot tests and benchmarks.

#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscSnapshotManager.h"

#include <string>

namespace osc_test
{
/** Three snapshots: 1 recalls snapshot 2 101 times (first), which recalls snapshot 3 101 times
    (second); snapshot 3 sets "/gain" 1. Recalling snapshot 1 asks for 10,303 replays, none deeper
    than three. */
inline void MakeRecallFanOut(kel::OscInterface& owner, int first = 101, int second = 101)
{
    const auto numberMessage = [](const std::string& address, int value) {
        kel::OscMessage m{kel::OscAddressPattern(address.c_str())};
        m.Add(value);
        return m;
    };
    owner.GetSnapshotManager().setNumSnapshots(3);
    for (int snapshot = 1; snapshot <= 2; ++snapshot)
    {
        const int recalls = snapshot == 1 ? first : second;
        const std::string root = "/snapshot/" + std::to_string(snapshot) + "/message/";
        owner.ProcessMessage(numberMessage(root + "number", recalls), 0);
        for (int j = 1; j <= recalls; ++j)
        {
            const std::string recall = root + std::to_string(j) + "/snapshot/" + std::to_string(snapshot + 1) + "/recall";
            owner.ProcessMessage(kel::OscMessage(kel::OscAddressPattern(recall.c_str())), 0);
        }
    }
    owner.ProcessMessage(numberMessage("/snapshot/3/message/number", 1), 0);
    owner.ProcessMessage(numberMessage("/snapshot/3/message/1/gain", 1), 0);
}
} // namespace osc_test
