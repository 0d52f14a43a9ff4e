/*
 * Shows an array of strings as a one-column table and is the model its inner JUCE list asks for
 * row count and painting. SetItems replaces the strings, makes the list count its rows again and
 * then tells the listeners; clicks and selection changes come back from the list through the model
 * callbacks and go on to the same listeners. The selection itself is held by the list, as row
 * numbers. The column width is fitted again whenever the box is resized or the vertical scroll bar
 * appears or goes.
 */
#include "widgets/OlmaTableListBox.h"

#include "common/OlmaGuiFunctions.h"
#include "common/OlmaShortCuts.h"

namespace widgets
{
TableListBox::TableListBox()
    : selectedRowColour(juce::Colour(0xff3875d7).withAlpha(0.75f)),
      evenRowColour(juce::Colour(0xffffffff).withAlpha(0.75f)),
      oddRowColour(juce::Colour(0xffedf3fe).withAlpha(0.75f)),
      textColour(juce::Colours::black)
{
    list.setClickingTogglesRowSelection(true);
    multipleSelection = true;
    list.setMultipleSelectionEnabled(true);

    list.setColour(juce::ListBox::outlineColourId, juce::Colours::grey);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::white.withAlpha(0.5f));
    list.setOutlineThickness(1);

    list.setHeaderHeight(0);
    // Agrees with SetFontSize for the 13 point font set below: 13 + 5 = 18.
    list.setRowHeight(18);
    list.setModel(this);

    auto& header = list.getHeader();
    // Column id 1, 30 wide at first, at least 20, with no upper limit (-1). The starting width
    // lasts until fitColumn first runs.
    header.addColumn({}, 1, 30, 20, -1,
                     juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable |
                         juce::TableHeaderComponent::appearsOnColumnMenu);
    header.setStretchToFitActive(true);

    font = olma::GetFont("Arial", "plain", 13.0f);
    repaint();

    // The member lookAndFeel is declared before list, so it is destroyed after the list and its
    // scroll bars, which refer to it. Keep that order.
    list.setLookAndFeel(&lookAndFeel);
    list.getVerticalScrollBar().setLookAndFeel(&lookAndFeel);
    list.getHorizontalScrollBar().setLookAndFeel(&lookAndFeel);

    addAndMakeVisible(list);
    list.updateContent();
    setWantsKeyboardFocus(true);
    // The bar takes width from the rows when it shows, without the box being resized, so its
    // visibility has to be watched separately.
    list.getVerticalScrollBar().addComponentListener(this);
}

TableListBox::~TableListBox()
{
    list.getVerticalScrollBar().removeComponentListener(this);
    // The list member is destroyed after this body has run, and by then it must not call back into
    // a half-destroyed model.
    list.setModel(nullptr);
}

void TableListBox::SetItems(const kel::StringArray& newItems)
{
    if (newItems == items)
        return;
    items = newItems;
    // Has to follow the assignment, because the list calls getNumRows here. Selected rows are kept
    // by number, not by text, and those past the new end are dropped; SelectionChanged is then
    // sent before ItemsChanged.
    list.updateContent();
    for (auto* listener : listeners)
        listener->ItemsChanged(*this);
    list.setBounds(getLocalBounds());
    repaint();
}

kel::StringArray TableListBox::GetSelected() const
{
    kel::StringArray selected;
    for (int row = 0; row < GetNumRows(); ++row)
        if (list.isRowSelected(row))
            selected.PushBack(items[static_cast<unsigned long>(row)]);
    return selected;
}

void TableListBox::SetFontSize(float height)
{
    const float h = juce::jlimit(1.0f, 120.0f, height);
    font.setHeight(h);
    // A height of 13.7 gives rows of 18, as the fraction is cut off. At the limits, 1 gives 6 and
    // 120 gives 125.
    list.setRowHeight(static_cast<int>(h) + 5);
    repaint();
}

void TableListBox::IncrementFontSize()
{
    SetFontSize(font.getHeight() + 1.0f);
}

void TableListBox::DecrementFontSize()
{
    SetFontSize(font.getHeight() - 1.0f);
}

void TableListBox::SetClickingTogglesRowSelection(bool shouldToggle)
{
    list.setClickingTogglesRowSelection(shouldToggle);
}

void TableListBox::SetMultipleSelectionEnabled(bool shouldBeEnabled)
{
    multipleSelection = shouldBeEnabled;
    list.setMultipleSelectionEnabled(shouldBeEnabled);
}

void TableListBox::SetHeaderVisible(bool shouldBeVisible)
{
    list.setHeaderHeight(shouldBeVisible ? 22 : 0);
}

void TableListBox::AddListener(Listener* listener)
{
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void TableListBox::RemoveListener(Listener* listener)
{
    listeners.RemoveAt(listeners.IndexOf(listener));
}

bool TableListBox::keyPressed(const juce::KeyPress& key)
{
    if (multipleSelection && olma::ShortCuts::CorrespondsTo(key, olma::ShortCuts::Type::SelectAll))
    {
        // Select-all works as a switch: when every row is selected already, it clears the
        // selection. An empty list takes this branch too (0 == 0), which avoids a range ending at
        // -1.
        if (list.getNumSelectedRows() == GetNumRows())
            list.deselectAllRows();
        else
            list.selectRangeOfRows(0, GetNumRows() - 1);
        return true;
    }
    // Escape is used up only while something is selected; otherwise it goes on to the list like
    // other keys.
    if (key == juce::KeyPress(juce::KeyPress::escapeKey) && list.getNumSelectedRows() > 0)
    {
        list.deselectAllRows();
        return true;
    }
    return list.keyPressed(key);
}

void TableListBox::resized()
{
    list.setBounds(getLocalBounds());
    // Reads its width from the list, so the list's bounds must be set first.
    fitColumn();
}

void TableListBox::fitColumn()
{
    auto& header = list.getHeader();
    header.resizeAllColumnsToFit(list.getVisibleContentWidth());
    // Read back after the resize, since the column's minimum of 20 can leave the header wider than
    // the space asked for.
    list.setMinimumContentWidth(header.getTotalWidth());
}

void TableListBox::componentVisibilityChanged(juce::Component&)
{
    fitColumn();
}

int TableListBox::getNumRows()
{
    return GetNumRows();
}

void TableListBox::paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    g.setColour(rowIsSelected ? selectedRowColour : (rowNumber % 2 == 0 ? evenRowColour : oddRowColour));
    g.fillRect(0, 0, width, height);
}

void TableListBox::paintCell(juce::Graphics& g, int rowNumber, int, int width, int height, bool)
{
    // JUCE may ask for a row beyond the last one, for which there is no item to read.
    if (rowNumber < 0 || rowNumber >= GetNumRows())
        return;
    g.setFont(font);
    g.setColour(textColour);
    // Leaves 3 pixels on each side: in a cell 100 wide the text has 3 to 97, and the dividing line
    // below fills the last pixel column, 99. Text that is too long ends in an ellipsis.
    g.drawText(olma::ToJuceString(items[static_cast<unsigned long>(rowNumber)]), 3, 0, width - 6, height,
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

void TableListBox::backgroundClicked(const juce::MouseEvent&)
{
    list.deselectAllRows();
}

void TableListBox::cellDoubleClicked(int rowNumber, int, const juce::MouseEvent&)
{
    for (auto* listener : listeners)
        listener->RowDoubleClicked(*this, rowNumber);
}

void TableListBox::selectedRowsChanged(int)
{
    for (auto* listener : listeners)
        listener->SelectionChanged(*this);
}
} // namespace widgets
