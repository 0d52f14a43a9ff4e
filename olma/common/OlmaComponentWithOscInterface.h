#pragma once

#include "common/OlmaComponent.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"

namespace olma
{
/** A component that is also an OSC-driven object. */
class ComponentWithOscInterface : public Component, public kel::OscInterface
{
public:
    ComponentWithOscInterface();
    ~ComponentWithOscInterface() override;

    /** Its own state (GetStateAsOscBundle). */
    virtual kel::OscBundle Bang() const;
};
} // namespace olma
