#pragma once

#include "widgets/OlmaOscInformationComponent.h"

namespace widgets
{
/** The status view: one line per message of the object's current state. */
class OscStatusComponent : public OscInformationComponent
{
public:
    explicit OscStatusComponent(kel::OscInterface& inspected);

    /** The interface's GetStateAsOscBundle(), one line per element. */
    void updateContent() override;
};
} // namespace widgets
