#pragma once

#include "common/OlmaComponentWithOscInterface.h"
#include "osc/KelOscInterface.h"
#include "widgets/OlmaOscSnapshotRows.h"
#include "widgets/OlmaPushButton.h"
#include "widgets/OlmaViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/** The snapshot window's content: a "+" button that adds a slot above the scrolling rows. */
class OscSnapshotComponent : public olma::ComponentWithOscInterface, public juce::Button::Listener
{
public:
    /** The interface is not owned and must outlive the view; it gains one empty snapshot. */
    explicit OscSnapshotComponent(kel::OscInterface& inspected);
    ~OscSnapshotComponent() override;

    /** Does nothing: the rows keep their font. */
    void SetFontSize(float height);

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    /** "+": a new empty snapshot. */
    void buttonClicked(juce::Button* button) override;

    OscSnapshotRows& GetRows() noexcept { return rows; }
    PushButton& GetAddButton() noexcept { return addButton; }
    Viewport& GetViewport() noexcept { return viewport; }

private:
    Viewport viewport;
    OscSnapshotRows rows;
    PushButton addButton;
};
} // namespace widgets
