/*
 * Puts an add button above a viewport that scrolls the snapshot rows. A click adds a snapshot
 * through the rows' manager and then has the rows update themselves.
 */
#include "widgets/OlmaOscSnapshotComponent.h"

#include "common/OlmaGuiFunctions.h"
#include "utils/KelScopedLock.h"

namespace widgets
{
OscSnapshotComponent::OscSnapshotComponent(kel::OscInterface& inspected) : rows(inspected), addButton("+")
{
    // False leaves the ownership here: the rows are a member, and the viewport must not delete
    // them.
    viewport.setViewedComponent(&rows, false);
    addAndMakeVisible(viewport);
    addButton.SetTooltip("add new snapshot");
    addButton.SetFont(olma::GetFont("Arial", "plain", 11.0f));
    addButton.addListener(this);
    addAndMakeVisible(addButton);
    setSize(450, 350);
}

OscSnapshotComponent::~OscSnapshotComponent() = default;

void OscSnapshotComponent::SetFontSize(float) {}

void OscSnapshotComponent::resized()
{
    addButton.setBounds(4, 5, 25, 19);
    viewport.setBounds(0, 30, getWidth(), getHeight() - 30);
}

void OscSnapshotComponent::mouseDown(const juce::MouseEvent&)
{
    // A click on the free area takes the focus from a title editor, which then commits its text.
    juce::Component::unfocusAllComponents();
}

void OscSnapshotComponent::buttonClicked(juce::Button* button)
{
    if (button != &addButton)
        return;
    olma::RunAndPostFailure(rows.GetInterface(), "adding a snapshot", [this] {
        // The lock covers both steps, so the rows are updated from the same state that the new
        // snapshot was added to.
        const kel::ScopedLock state(rows.GetInterface().GetStateLock());
        rows.GetManager().AddNewSnapshot(false);
        rows.Update();
    });
}
} // namespace widgets
