#pragma once

#include "common/OlmaComponent.h"
#include "containers/KelOwnedVector.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscSnapshotManager.h"
#include "widgets/OlmaOscSnapshotOneRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace widgets
{
/**
    The rows of the snapshot window, one per snapshot of the inspected object's manager, in the
    manager's order. Building the list adds one empty snapshot to the manager. The list follows
    every change the manager reports; changes made on another thread reach it through the
    message thread. The list and its rows use the manager under the inspected interface's state
    lock, so that the audio thread never changes it meanwhile. A recalled snapshot goes to the
    inspected object through the send function when one is set, else through the manager's own
    recall.
*/
class OscSnapshotRows : public olma::Component,
                        public juce::Button::Listener,
                        public kel::OscSnapshotManager::Listener,
                        private juce::AsyncUpdater
{
public:
    /** Hands a bundle to the inspected object as its incoming messages. */
    using Send = std::function<void(const kel::OscBundle&)>;

    /** The interface is not owned and must outlive the list. */
    explicit OscSnapshotRows(kel::OscInterface& inspected);
    /** Leaves the manager's listeners first. */
    ~OscSnapshotRows() override;

    /** One row per snapshot: rows added (alternating pale blue and white) or deleted, then each
        row shows its snapshot. */
    void Update();

    /** Update now on the message thread; from another thread, soon on the message thread. */
    void SnapshotChanged(kel::OscInterface& owner) override;
    /** "x" of a row: the snapshot goes. */
    void buttonClicked(juce::Button* button) override;
    /** Row i at (0, 22 i), 22 high. */
    void resized() override;
    /** Takes the keyboard focus away, which commits a title being edited. */
    void mouseDown(const juce::MouseEvent& event) override;

    kel::OscInterface& GetInterface() noexcept { return inspected; }
    kel::OscSnapshotManager& GetManager() noexcept { return inspected.GetSnapshotManager(); }
    unsigned long GetNumRows() const noexcept { return rows.Size(); }
    OscSnapshotOneRow& GetRow(unsigned long position) noexcept { return *rows[position]; }
    /** The path of "recall"; empty: the manager's recall. */
    void SetSend(Send sendFunction) { send = std::move(sendFunction); }
    /** The snapshot at the position (which must exist) handed to the send function, or recalled
        by the manager. */
    void Recall(unsigned long position);

    /** The row's position, or -1. */
    long long IndexOf(const OscSnapshotOneRow& row) const { return rows.IndexOf(&row); }

private:
    void handleAsyncUpdate() override;

    kel::OscInterface& inspected;
    kel::OwnedVector<OscSnapshotOneRow> rows;
    Send send;
};
} // namespace widgets
