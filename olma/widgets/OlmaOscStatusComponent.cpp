/*
 * Shows the inspected object's state as text, fetching it anew at construction and at each later
 * updateContent.
 */
#include "widgets/OlmaOscStatusComponent.h"

namespace widgets
{
OscStatusComponent::OscStatusComponent(kel::OscInterface& inspectedInterface) : OscInformationComponent(inspectedInterface)
{
    updateContent();
}

void OscStatusComponent::updateContent()
{
    showLines(inspected.GetLockedStateAsOscBundle().ToStringArray());
}
} // namespace widgets
