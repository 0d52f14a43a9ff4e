/*
 * Keeps a filtered list of text lines in step with an OSC interface. Timer ticks, edits of the
 * search text and clicks on the sort toggle all go through updateReportingFailure to the virtual
 * updateContent. A subclass gathers its lines there and hands them to showLines, which applies the
 * search words and sets the count. The timer exists only while the component is visible, and
 * everything runs on the message thread, so the members need no lock.
 */
#include "widgets/OlmaOscInformationComponent.h"

#include "common/OlmaGuiFunctions.h"
#include "common/OlmaShortCuts.h"

namespace widgets
{
namespace
{
constexpr int refreshPeriodMs = 300;
}

OscInformationComponent::OscInformationComponent(kel::OscInterface& inspectedInterface)
    : inspected(inspectedInterface), countLabel(kel::String()), sortToggle("sort"), resetButton("x")
{
    list.SetHeaderVisible(false);
    list.SetMultipleSelectionEnabled(true);
    list.SetClickingTogglesRowSelection(false);

    const juce::Font font = olma::GetFont("Arial", "plain", 11.0f);
    searchField.SetFont(font);
    countLabel.SetFont(font);
    resetButton.SetFont(font);
    sortToggle.SetFont(font);
    countLabel.JustifyRight();
    sortToggle.SetTooltip("sort alphabetically");
    resetButton.SetTooltip("reset search field");

    resetButton.onClick = [this] { searchField.Reset(true); };
    sortToggle.onClick = [this] { updateReportingFailure(); };
    searchField.AddListener(this);

    addAndMakeVisible(list);
    addAndMakeVisible(searchField);
    addAndMakeVisible(countLabel);
    addAndMakeVisible(resetButton);
    addChildComponent(sortToggle);

    // During construction this runs the class's own empty version. A subclass has to call
    // updateContent in its own constructor to show lines at once.
    updateContent();
    resetButton.setEnabled(!searchField.IsEmpty());
    setSize(600, 600);
}

OscInformationComponent::~OscInformationComponent()
{
    // The timer refers to this view, so it stops before the members that its callback uses are
    // destroyed.
    refreshTimer.reset();
}

void OscInformationComponent::SetFontSize(float height)
{
    list.SetFontSize(height);
}

void OscInformationComponent::visibilityChanged()
{
    if (isVisible())
    {
        // The call can come again while the view is visible, and a running timer is then kept.
        if (refreshTimer == nullptr)
        {
            refreshTimer = std::make_unique<RefreshThread>(*this);
            refreshTimer->startTimer(refreshPeriodMs);
        }
    }
    else
    {
        refreshTimer.reset();
    }
}

void OscInformationComponent::RefreshThread::timerCallback()
{
    // A component can be visible itself while a parent is hidden or the window is minimised. Such
    // ticks do no work.
    if (!view.isShowing())
        return;
    view.resetButton.setEnabled(!view.searchField.IsEmpty());
    view.updateReportingFailure();
}

void OscInformationComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white.withAlpha(0.5f));
}

bool OscInformationComponent::keyPressed(const juce::KeyPress& key)
{
    using olma::ShortCuts;
    if (ShortCuts::CorrespondsTo(key, ShortCuts::Type::Copy))
    {
        const kel::StringArray selected = list.GetSelected();
        // With nothing selected the key press is left unhandled, so a parent may still use it, and
        // the clipboard keeps its content.
        if (selected.IsEmpty())
            return false;
        const auto modifiers = juce::ModifierKeys::getCurrentModifiers();
        // Where ctrl is part of the copy shortcut itself, it counts here too and gives one element
        // per line. With cmd+C on macOS the elements are joined by ", ".
        const bool onePerLine = modifiers.isShiftDown() || modifiers.isCtrlDown();
        olma::CopyTextToClipboard(selected.Flattened(onePerLine ? kel::String::NewLine() : kel::String(", ")));
        return true;
    }
    if (ShortCuts::CorrespondsTo(key, ShortCuts::Type::Increase))
    {
        list.IncrementFontSize();
        return true;
    }
    if (ShortCuts::CorrespondsTo(key, ShortCuts::Type::Decrease))
    {
        list.DecrementFontSize();
        return true;
    }
    return false;
}

void OscInformationComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The search field takes half the width, up to 300. At width 600 with the toggle shown, s is
    // 300 and v is 50: the toggle starts at 320, the reset button at 382 and the count label at
    // 400, with 200 left for it. Without the toggle, v is 0 and the last two move 50 to the left.
    const int s = juce::jmin(width / 2, 300);
    const int v = sortToggle.isVisible() ? 50 : 0;
    searchField.setBounds(8, 4, s, 22);
    resetButton.setBounds(s + v + 32, 6, 18, 18);
    sortToggle.setBounds(s + 20, 6, v, 18);
    list.setBounds(0, 28, width, height - 28);
    countLabel.setBounds(s + v + 50, 6, width - (s + v + 50), 18);
}

void OscInformationComponent::textEditorTextChanged(juce::TextEditor&)
{
    updateReportingFailure();
}

void OscInformationComponent::showLines(const kel::StringArray& lines)
{
    kel::StringArray words = searchField.GetAllText(" ");
    // Empty strings are no search words: when nothing else is left, the list shows all lines.
    words.RemoveEmptyStrings(true);
    const unsigned long count = lines.Size();
    // The plural follows the total, not the number shown: 1 match of 12 reads "1 / 12 elements".
    const char* const suffix = count > 1 ? " elements" : " element";
    kel::String text;
    if (words.IsEmpty())
    {
        list.SetItems(lines);
        text << kel::String(count) << suffix;
    }
    else
    {
        const kel::StringArray shown = lines.RetainItemsContainingEach(words, kel::Case::Insensitive);
        list.SetItems(shown);
        text << kel::String(shown.Size()) << " / " << kel::String(count) << suffix;
    }
    countLabel.SetText(text, false);
}

void OscInformationComponent::updateReportingFailure()
{
    if (!failurePosted)
    {
        // The flag is set when the update fails, which sends later calls to the silent branch
        // below.
        failurePosted = !olma::RunAndPostFailure(inspected, "refreshing the inspector window", [this] { updateContent(); });
        return;
    }
    try
    {
        updateContent();
        // Reached only when the update raised nothing. If ticks fail three times and then succeed,
        // one message is posted, and the next failure is posted again.
        failurePosted = false;
    }
    catch (...)
    {
        // Posted already.
    }
}
} // namespace widgets
