#pragma once

#include "common/OlmaComponent.h"
#include "osc/KelOscInterface.h"
#include "text/KelStringArray.h"
#include "widgets/OlmaLabel.h"
#include "widgets/OlmaPushButton.h"
#include "widgets/OlmaSearchField.h"
#include "widgets/OlmaTableListBox.h"
#include "widgets/OlmaToggleTextButton.h"
#include "widgets/OlmaTooltipWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace widgets
{
/**
    One object's OSC interface shown as a searchable, copyable list of text lines, with a count
    label, a button that clears the search and an optional sort toggle. While the view is
    showing, its lines are rebuilt every 300 ms; the list ignores an unchanged set of lines.
    Subclasses say where the lines come from (updateContent). Message thread only.
*/
class OscInformationComponent : public olma::Component, public juce::TextEditor::Listener
{
public:
    /** The interface is not owned and must outlive the view. */
    explicit OscInformationComponent(kel::OscInterface& inspected);
    ~OscInformationComponent() override;

    /** The list's font height (the list holds it to 1..120). */
    void SetFontSize(float height);

    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    /** ctrl/cmd+C copies the selected lines (one per line with shift or ctrl held, else joined by
        ", "); '+' and '-' change the list's font size. */
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    /** Rebuilds the lines from the interface (nothing here); what the interface raises passes on. */
    virtual void updateContent() {}
    /** Every edit of the search text filters the list at once (updateContent). */
    void textEditorTextChanged(juce::TextEditor& editor) override;

    TableListBox& GetList() noexcept { return list; }
    SearchField& GetSearchField() noexcept { return searchField; }
    Label& GetCountLabel() noexcept { return countLabel; }
    ToggleTextButton& GetSortToggle() noexcept { return sortToggle; }
    PushButton& GetResetButton() noexcept { return resetButton; }
    bool IsRefreshing() const noexcept { return refreshTimer != nullptr; }

protected:
    /**
        Shows the lines that hold every word of the search text (letter case ignored), or all
        of them without words, and counts them in the label.
    */
    void showLines(const kel::StringArray& lines);
    kel::OscInterface& inspected;

private:
    /** The periodic refresh; a timer of the message thread. */
    class RefreshThread : public juce::Timer
    {
    public:
        explicit RefreshThread(OscInformationComponent& owner) : view(owner) {}
        void timerCallback() override;

    private:
        OscInformationComponent& view;
    };

    TableListBox list;
    SearchField searchField;
    Label countLabel;
    ToggleTextButton sortToggle;
    juce::SharedResourcePointer<TooltipWindow> tooltipWindow;
    PushButton resetButton;
    std::unique_ptr<RefreshThread> refreshTimer;
    bool failurePosted = false;

    /** updateContent for a tick, a click or an edit: a failure is posted on the inspected
        object's console once, until an update works again. */
    void updateReportingFailure();
};

} // namespace widgets
