#pragma once

#include "common/OlmaComponent.h"
#include "osc/KelOscSnapshotManager.h"
#include "widgets/OlmaLabel.h"
#include "widgets/OlmaPushButton.h"
#include "widgets/OlmaTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
class OscSnapshotRows;

/**
    One snapshot of the list: its number, its editable title and the buttons "store", "recall",
    "x" (heard by the list), "export" and "copy". Every edit of the title renames the snapshot.
*/
class OscSnapshotOneRow : public olma::Component, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    explicit OscSnapshotOneRow(OscSnapshotRows& rows);
    ~OscSnapshotOneRow() override;

    /** Shows the snapshot: "/" and its number, its title; the buttons but "store" are enabled
        only for a snapshot with content. */
    void Set(const kel::OscSnapshotManager::OneSnapshot& snapshot, bool notify);
    /** Repaints when the colour changes. */
    void SetBackgroundColour(juce::Colour colour);
    juce::Colour GetBackgroundColour() const noexcept { return background; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    Label& GetNumberLabel() noexcept { return numberLabel; }
    TextEditor& GetTitleEditor() noexcept { return titleEditor; }
    PushButton& GetStoreButton() noexcept { return storeButton; }
    PushButton& GetRecallButton() noexcept { return recallButton; }
    PushButton& GetDeleteButton() noexcept { return deleteButton; }
    PushButton& GetExportButton() noexcept { return exportButton; }
    PushButton& GetCopyButton() noexcept { return copyButton; }

private:
    /** The title editor's text becomes the snapshot's title, then shows the title as stored.
        False when the row shows no snapshot (any more). */
    bool commitTitle();
    /** The row's position in the list, when it shows a snapshot of the manager. */
    bool getPosition(unsigned long& position) const;
    void exportSnapshot(unsigned long position);

    OscSnapshotRows& rows;
    juce::Colour background = juce::Colours::transparentWhite;
    Label numberLabel;
    TextEditor titleEditor;
    PushButton storeButton;
    PushButton recallButton;
    PushButton deleteButton;
    PushButton exportButton;
    PushButton copyButton;
};
} // namespace widgets
