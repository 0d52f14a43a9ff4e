#pragma once

#include "common/OlmaMaxMspOscWindow.h"
#include "widgets/OlmaOscDocumentationComponent.h"

namespace olma
{
/** The help window of an object: its documented messages (600 x 600 at first). */
class MaxMspOscHelpWindow : public MaxMspOscWindow<widgets::OscDocumentationComponent>
{
public:
    explicit MaxMspOscHelpWindow(kel::OscInterface& inspected) : MaxMspOscWindow(inspected, "help window") {}
};
} // namespace olma
