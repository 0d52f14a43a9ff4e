/*
 * Keeps a column of row components matching the inspected interface's snapshot manager. Reports
 * enter through SnapshotChanged and end in Update, which adds or deletes rows at the end of the
 * column and refills them by position, so a row stands for an index and not for a particular
 * snapshot.
 */
#include "widgets/OlmaOscSnapshotRows.h"

#include "common/OlmaMessageThreadCaller.h"
#include "utils/KelScopedLock.h"

namespace widgets
{
namespace
{
constexpr int rowHeight = 22;
const juce::Colour evenRowColour(237, 243, 254);
const juce::Colour oddRowColour(juce::Colours::white);
} // namespace

OscSnapshotRows::OscSnapshotRows(kel::OscInterface& inspectedInterface) : inspected(inspectedInterface)
{
    // Held across registration and the first fill, so that no other holder of the lock changes the
    // snapshots in between. Update takes the lock again on this thread, so it has to be
    // re-entrant.
    const kel::ScopedLock state(inspected.GetStateLock());
    GetManager().AddListener(this);
    // A first row, where there is room for one.
    if (GetManager().GetNumSnapshots() < kel::OscSnapshotManager::maximumNumSnapshots)
        GetManager().AddNewSnapshot(false);
    Update();
    setSize(450, 400);
}

OscSnapshotRows::~OscSnapshotRows()
{
    {
        const kel::ScopedLock state(inspected.GetStateLock());
        GetManager().RemoveListener(this);
    }
    // Comes after leaving the listeners, since a report arriving after the cancel could queue a
    // new update for a dying object.
    cancelPendingUpdate();
    rows.Clear();
}

void OscSnapshotRows::Recall(unsigned long position)
{
    const kel::ScopedLock state(inspected.GetStateLock());
    if (!send)
    {
        GetManager().RecallSnaphot(position);
        return;
    }
    // What the messages do may change the snapshot being sent.
    const kel::OscBundle content(GetManager().GetSnapshotContent(position));
    send(content);
}

void OscSnapshotRows::Update()
{
    const kel::ScopedLock state(inspected.GetStateLock());
    const auto& manager = GetManager();
    const unsigned long count = manager.GetNumSnapshots();
    const unsigned long shown = rows.Size();
    for (unsigned long i = shown; i < count; ++i)
    {
        rows.PushBack(new OscSnapshotOneRow(*this));
        OscSnapshotOneRow& row = *rows[i];
        row.GetDeleteButton().addListener(this);
        row.SetBackgroundColour(i % 2 == 0 ? evenRowColour : oddRowColour);
        addAndMakeVisible(row);
    }
    // Whichever snapshot went, the last row goes: with 4 rows and snapshot 1 removed, row 3 is
    // deleted and rows 1 and 2 then show the former snapshots 2 and 3.
    while (rows.Size() > count)
        rows.DeleteAndRemove(rows.Size() - 1);
    if (count != shown)
        setSize(getWidth(), rowHeight * static_cast<int>(count));
    for (unsigned long j = 0; j < count; ++j)
        rows[j]->Set(GetManager().GetSnapshot(j), false);
}

void OscSnapshotRows::SnapshotChanged(kel::OscInterface&)
{
    if (olma::MessageThreadCaller::IsMessageThread())
        Update();
    else
        triggerAsyncUpdate();
}

void OscSnapshotRows::handleAsyncUpdate()
{
    Update();
}

void OscSnapshotRows::buttonClicked(juce::Button* button)
{
    for (unsigned long i = 0; i < rows.Size(); ++i)
        if (button == &rows[i]->GetDeleteButton())
        {
            {
                const kel::ScopedLock state(inspected.GetStateLock());
                // The manager may have shrunk on another thread while the rows' update is still
                // pending, so the row's index can lie past its end.
                if (i < GetManager().GetNumSnapshots())
                    GetManager().RemoveSnapshot(i);
            }
            Update();
            return;
        }
}

void OscSnapshotRows::resized()
{
    for (unsigned long i = 0; i < rows.Size(); ++i)
        rows[i]->setBounds(0, rowHeight * static_cast<int>(i), getWidth(), rowHeight);
}

void OscSnapshotRows::mouseDown(const juce::MouseEvent&)
{
    juce::Component::unfocusAllComponents();
}
} // namespace widgets
