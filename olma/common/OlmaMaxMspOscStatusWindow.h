#pragma once

#include "common/OlmaMaxMspOscWindow.h"
#include "widgets/OlmaOscStatusComponent.h"

namespace olma
{
/** The status window of an object: its live state (600 x 600 at first). */
class MaxMspOscStatusWindow : public MaxMspOscWindow<widgets::OscStatusComponent>
{
public:
    explicit MaxMspOscStatusWindow(kel::OscInterface& inspected) : MaxMspOscWindow(inspected, "status window") {}
};
} // namespace olma
