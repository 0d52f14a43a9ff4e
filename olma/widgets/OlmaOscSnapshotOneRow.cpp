/*
 * Connects one row of widgets to one snapshot in the manager that the list holds. The row stores
 * no snapshot or index: it looks up its position in the list for every action, because the list
 * can change between events. Edits of the title go through commitTitle, and button clicks commit
 * the title first, then act on the position found. Access to the manager from these handlers takes
 * the interface's state lock, except that the export dialog and the file writing run without it.
 * Failures of the button actions are posted on the inspected object.
 */
#include "widgets/OlmaOscSnapshotOneRow.h"

#include "common/KelExceptions.h"
#include "common/OlmaFileChooser.h"
#include "common/OlmaGuiFunctions.h"
#include "files/KelFile.h"
#include "utils/KelScopedLock.h"
#include "widgets/OlmaOscSnapshotRows.h"

namespace widgets
{
OscSnapshotOneRow::OscSnapshotOneRow(OscSnapshotRows& list)
    : rows(list), numberLabel(kel::String()), titleEditor(kel::String()), storeButton("store"),
      recallButton("recall"), deleteButton("x"), exportButton("export"), copyButton("copy")
{
    const juce::Font font = olma::GetFont("Arial", "plain", 13.0f);
    titleEditor.setFont(font);
    numberLabel.SetFont(font);
    titleEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha(0.5f));
    titleEditor.setReturnKeyStartsNewLine(false);
    titleEditor.setTabKeyUsedAsCharacter(false);
    titleEditor.setMultiLine(false);

    storeButton.SetTooltip("store snapshot in the current slot");
    recallButton.SetTooltip("recall snapshot from the current slot");
    deleteButton.SetTooltip("delete the slot");
    exportButton.SetTooltip("export snapshort (to file)");
    copyButton.SetTooltip("copy to clipboard");

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &numberLabel, &titleEditor, &storeButton, &recallButton, &deleteButton, &exportButton, &copyButton})
        addAndMakeVisible(child);
    // The delete button is left out, because the list listens to it: deleting a slot concerns the
    // list rather than this row.
    for (PushButton* button : {&storeButton, &recallButton, &exportButton, &copyButton})
        button->addListener(this);
    titleEditor.addListener(this);
    setSize(450, 30);
}

OscSnapshotOneRow::~OscSnapshotOneRow() = default;

void OscSnapshotOneRow::Set(const kel::OscSnapshotManager::OneSnapshot& snapshot, bool notify)
{
    kel::String number("/");
    number << kel::String(snapshot.GetIndex());
    numberLabel.SetText(number, false);
    titleEditor.SetText(snapshot.GetName(), notify);
    // An empty slot can only be stored to, so the store button is not among those switched here.
    const bool hasContent = !snapshot.GetContent().IsEmpty();
    for (PushButton* button : {&recallButton, &deleteButton, &exportButton, &copyButton})
        button->setEnabled(hasContent);
}

void OscSnapshotOneRow::SetBackgroundColour(juce::Colour colour)
{
    if (colour == background)
        return;
    background = colour;
    repaint();
}

void OscSnapshotOneRow::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

void OscSnapshotOneRow::resized()
{
    // One pixel stays free above and below the children: a row 30 high gives them 28.
    const int height = getHeight() - 2;
    numberLabel.setBounds(1, 1, 25, height);
    titleEditor.setBounds(28, 1, 130, height);
    storeButton.setBounds(160, 1, 45, height);
    recallButton.setBounds(207, 1, 45, height);
    deleteButton.setBounds(254, 1, 25, height);
    exportButton.setBounds(289, 1, 45, height);
    copyButton.setBounds(336, 1, 45, height);
}

bool OscSnapshotOneRow::getPosition(unsigned long& position) const
{
    const long long index = rows.IndexOf(*this);
    // The negative case is tested before the cast, which would turn -1 into a huge position. A row
    // beyond the manager's last snapshot shows none either.
    if (index < 0 || static_cast<unsigned long>(index) >= rows.GetManager().GetNumSnapshots())
        return false;
    position = static_cast<unsigned long>(index);
    return true;
}

bool OscSnapshotOneRow::commitTitle()
{
    // buttonClicked calls this with the state lock already held, so the lock has to allow the same
    // thread to take it again.
    const kel::ScopedLock state(rows.GetInterface().GetStateLock());
    unsigned long position = 0;
    if (!getPosition(position))
        return false;
    auto& manager = rows.GetManager();
    manager.SetSnapshotTitle(position, titleEditor.GetText());
    // The manager may have stored a title other than the one typed, so it is read back. False
    // keeps the editor from notifying, which would lead through textEditorTextChanged back into
    // this method.
    titleEditor.SetText(manager.GetSnapshotTitle(position), false);
    return true;
}

void OscSnapshotOneRow::textEditorTextChanged(juce::TextEditor&)
{
    commitTitle();
}

void OscSnapshotOneRow::textEditorReturnKeyPressed(juce::TextEditor&)
{
    commitTitle();
}

void OscSnapshotOneRow::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    commitTitle();
}

void OscSnapshotOneRow::textEditorFocusLost(juce::TextEditor&)
{
    commitTitle();
}

void OscSnapshotOneRow::buttonClicked(juce::Button* button)
{
    // What the button does may change the list, even delete this row (a recalled state, the
    // export dialog's modal loop): the list is kept apart, and looked at again afterwards.
    const juce::Component::SafePointer<OscSnapshotRows> list(&rows);
    // Taken as locals while the row surely exists. The interface is still needed after the action,
    // when the row's own members may be gone.
    kel::OscInterface& inspected = rows.GetInterface();
    auto& manager = rows.GetManager();
    unsigned long position = 0;
    kel::String what;
    {
        // The snapshots and the state are read under the state lock; the export dialog's modal
        // loop runs without it.
        const kel::ScopedLock state(inspected.GetStateLock());
        // Saves the title before the action and shows whether the row still has a snapshot. If
        // not, the list is only brought up to date.
        if (!commitTitle())
        {
            rows.Update();
            return;
        }
        // Cannot fail here: commitTitle has just found the position, and the lock has been held
        // since.
        getPosition(position);
        // The description is built before the action runs, while the position still names this
        // snapshot. The export below uses it after the lock is released.
        what << "processing the " << olma::ToKelString(button->getButtonText()).Quoted('"')
             << " button of snapshot " << kel::String(manager.GetSnapshot(position).GetIndex());
        if (button != &exportButton)
            olma::RunAndPostFailure(inspected, what, [&] {
                if (button == &storeButton)
                    manager.StoreSnaphot(position);
                else if (button == &recallButton)
                    rows.Recall(position);
                else if (button == &copyButton)
                {
                    const kel::OscBundle& content = manager.GetSnapshotContent(position);
                    // An empty snapshot leaves the clipboard as it was.
                    if (!content.IsEmpty())
                    {
                        const auto modifiers = juce::ModifierKeys::getCurrentModifiers();
                        const bool onePerLine = modifiers.isShiftDown() || modifiers.isCtrlDown();
                        content.CopyToClipboard(onePerLine ? kel::String::NewLine() : kel::String(", "));
                    }
                }
            });
    }
    // The lock is released by now, so the position may be out of date. exportSnapshot checks it
    // again after the dialog.
    if (button == &exportButton)
        olma::RunAndPostFailure(inspected, what, [&] { exportSnapshot(position); });
    // Only the local pointer is used from here on: it is null when the list was destroyed, and
    // this row may be gone even when the list is not.
    if (list != nullptr)
        list->Update();
}

void OscSnapshotOneRow::exportSnapshot(unsigned long position)
{
    // The dialog runs a modal loop, in which the list may change or go.
    const juce::Component::SafePointer<OscSnapshotOneRow> self(this);
    const kel::File file = olma::FileChooser::BrowseForFileToSave(
        "Select a shortcut file...", kel::File::GetUserHomeDirectory(), "*.txt", true);
    // The row's own pointer is tested before any member is used again. An empty path means that no
    // file was chosen, and the export ends without a message.
    if (self == nullptr || file.GetFullPathName().IsEmpty())
        return;
    kel::OscBundle content;
    {
        const kel::ScopedLock state(rows.GetInterface().GetStateLock());
        // Snapshots may have been removed while the dialog was open, so the position is compared
        // with the present count under the lock.
        if (position >= rows.GetManager().GetNumSnapshots())
            return;
        // The content goes into a local bundle under the lock, so that the slower file writing can
        // run after it is released.
        content = rows.GetManager().GetSnapshotContent(position);
    }
    if (content.IsEmpty())
        return;
    // A failed write is thrown, and the RunAndPostFailure call in buttonClicked reports it.
    if (!content.SaveAsTextFile(file, kel::Overwrite::Yes, kel::String::NewLine()))
        throw kel::exceptions::ErrorWritingFile(file, KEL_LOCATION("OlmaOscSnapshotOneRow", 0));
}
} // namespace widgets
