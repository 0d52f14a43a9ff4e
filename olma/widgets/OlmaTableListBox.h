#pragma once

#include "containers/KelVector.h"
#include "text/KelStringArray.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace widgets
{
/**
    A one-column list of text lines with alternating row colours, multiple selection, keyboard
    select-all and deselect, and an adjustable font size. It holds a juce::TableListBox as its
    only child and is that list's model.
*/
class TableListBox : public juce::Component, public juce::TableListBoxModel, private juce::ComponentListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void SelectionChanged(TableListBox& list) = 0;
        virtual void ItemsChanged(TableListBox& list) = 0;
        virtual void RowDoubleClicked(TableListBox& list, int row) = 0;
    };

    TableListBox();
    ~TableListBox() override;

    /** Replaces the items unless they equal the current ones; the selection is kept. */
    void SetItems(const kel::StringArray& newItems);
    const kel::StringArray& GetItems() const noexcept { return items; }
    /** The selected items in row order. */
    kel::StringArray GetSelected() const;
    int GetNumRows() const noexcept { return static_cast<int>(items.Size()); }

    /** The font height, held to 1..120; the rows are the integer part of it plus 5 high. */
    void SetFontSize(float height);
    void IncrementFontSize();
    void DecrementFontSize();
    const juce::Font& GetFont() const noexcept { return font; }

    void SetClickingTogglesRowSelection(bool shouldToggle);
    void SetMultipleSelectionEnabled(bool shouldBeEnabled);
    /** A header 22 pixels high, or none. */
    void SetHeaderVisible(bool shouldBeVisible);

    /** Adds the listener (not owned) unless null or already there. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    juce::TableListBox& GetList() noexcept { return list; }

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void backgroundClicked(const juce::MouseEvent& event) override;
    void cellDoubleClicked(int rowNumber, int columnId, const juce::MouseEvent& event) override;
    void selectedRowsChanged(int lastRowSelected) override;

private:
    /** The column fills the width left beside the vertical scroll bar, when it shows. */
    void fitColumn();
    void componentVisibilityChanged(juce::Component& scrollBar) override;

    juce::LookAndFeel_V3 lookAndFeel;
    bool multipleSelection = false;
    juce::TableListBox list;
    kel::StringArray items;
    juce::Font font;
    kel::Vector<Listener*> listeners;
    juce::Colour selectedRowColour;
    juce::Colour evenRowColour;
    juce::Colour oddRowColour;
    juce::Colour textColour;
};
} // namespace widgets
