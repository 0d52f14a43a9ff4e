#pragma once

#include "common/OlmaMaxMspOscWindow.h"
#include "widgets/OlmaOscSnapshotComponent.h"

namespace olma
{
/** The snapshot window of an object: its snapshots with store and recall (450 x 350 at first). */
class MaxMspOscSnapshotWindow : public MaxMspOscWindow<widgets::OscSnapshotComponent>
{
public:
    explicit MaxMspOscSnapshotWindow(kel::OscInterface& inspected) : MaxMspOscWindow(inspected, "snapshot window") {}
};
} // namespace olma
