/*
 * Fills the base class's searchable list with documentation lines, chosen anew on each update from
 * the window manager or the inspected interface.
 */
#include "widgets/OlmaOscDocumentationComponent.h"

#include "common/OlmaMaxMspWindowManager.h"

namespace widgets
{
OscDocumentationComponent::OscDocumentationComponent(kel::OscInterface& inspectedInterface)
    : OscInformationComponent(inspectedInterface)
{
    GetSortToggle().setVisible(true);
    // The base constructor laid out the children while the toggle was hidden and so had no width.
    resized();
    // The base constructor's own call could not reach this override, so the first fill happens
    // here.
    updateContent();
}

void OscDocumentationComponent::updateContent()
{
    kel::OscDocumentation documentation;
    if (const auto* component = dynamic_cast<const juce::Component*>(&inspected))
        if (const auto* manager = dynamic_cast<const olma::MaxMspWindowManager*>(component->getParentComponent()))
            documentation = manager->GetOscDocumentation(true);
    if (documentation.IsEmpty())
        documentation = inspected.GetOscDocumentation(true);
    if (GetSortToggle().getToggleState())
        documentation = documentation.SortedAlphabeticallyByPattern();
    showLines(documentation.ToStringArray(false));
}
} // namespace widgets
