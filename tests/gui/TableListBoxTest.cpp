/*
 * Checks a table list box from the outside: how it is built, how it takes items and keeps a
 * selection, which keys it handles, how the font size sets the row height, and what it paints.
 * Except for the click test, the tests call the box directly and read the result from its inner
 * list or from images, with no window of their own. The click test shows the box in a real window,
 * since it sends mouse events through the native peer.
 */
#include "GuiTestSupport.h"

#include "common/OlmaDocumentWindow.h"
#include "widgets/OlmaTableListBox.h"

#include "TestSupport.h"

using gui_test::GuiTest;

namespace
{
// Counts the notifications, so a test can tell a change that was announced from one that was not.
// The calls are expected at once, without pumping the message loop.
struct CountingListener : widgets::TableListBox::Listener
{
    void SelectionChanged(widgets::TableListBox&) override { ++selections; }
    void ItemsChanged(widgets::TableListBox&) override { ++itemChanges; }
    void RowDoubleClicked(widgets::TableListBox&, int row) override { doubleClickedRows.push_back(row); }

    int selections = 0;
    int itemChanges = 0;
    std::vector<int> doubleClickedRows;
};

kel::StringArray itemsOf(std::initializer_list<const char*> texts)
{
    kel::StringArray items;
    for (const char* text : texts)
        items.PushBack(text);
    return items;
}

// The text character is 0, which JUCE's key comparison accepts for any character.
const juce::KeyPress selectAll('a', juce::ModifierKeys::ctrlModifier, 0);
const juce::KeyPress escape(juce::KeyPress::escapeKey);
} // namespace

TEST_F(GuiTest, TableListBoxConstruction)
{
    widgets::TableListBox box;
    auto& list = box.GetList();
    EXPECT_EQ(list.getModel(), &box);
    EXPECT_EQ(list.getHeaderHeight(), 0);
    EXPECT_EQ(list.getRowHeight(), 18);
    EXPECT_EQ(list.getOutlineThickness(), 1);
    EXPECT_EQ(list.findColour(juce::ListBox::outlineColourId), juce::Colours::grey);
    EXPECT_EQ(list.findColour(juce::ListBox::backgroundColourId), juce::Colours::white.withAlpha(0.5f));
    auto& header = list.getHeader();
    ASSERT_EQ(header.getNumColumns(false), 1);
    EXPECT_EQ(header.getColumnIdOfIndex(0, false), 1);
    EXPECT_TRUE(header.isStretchToFitActive());
    EXPECT_EQ(box.GetFont(), juce::Font("Arial", 13.0f, juce::Font::plain));
    EXPECT_TRUE(box.getWantsKeyboardFocus());
    EXPECT_EQ(&list.getVerticalScrollBar().getLookAndFeel(), &list.getLookAndFeel());
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V3*>(&list.getLookAndFeel()), nullptr);
    EXPECT_EQ(box.getNumChildComponents(), 1);
    EXPECT_EQ(box.GetNumRows(), 0);
}

TEST_F(GuiTest, TableListBoxItemsAndSelection)
{
    widgets::TableListBox box;
    box.setSize(200, 200);
    CountingListener listener;
    box.AddListener(&listener);

    box.SetItems(itemsOf({"/a 1", "/b 2", "/c 3", "/d 4"}));
    EXPECT_EQ(listener.itemChanges, 1);
    EXPECT_EQ(box.GetNumRows(), 4);
    EXPECT_EQ(box.GetList().getNumRows(), 4);

    box.GetList().selectRow(2);
    // The last argument keeps the rows already selected, so row 0 joins row 2. The selected texts
    // come back in row order, not in the order of selecting.
    box.GetList().selectRow(0, false, false);
    EXPECT_EQ(kel_test::TextsOf(box.GetSelected()), (std::vector<std::string>{"/a 1", "/c 3"}));
    EXPECT_GE(listener.selections, 2);

    // Equal items change nothing; new ones keep the selection.
    box.SetItems(itemsOf({"/a 1", "/b 2", "/c 3", "/d 4"}));
    EXPECT_EQ(listener.itemChanges, 1);
    box.SetItems(itemsOf({"/a 1", "/b 2", "/c 3", "/d 5"}));
    EXPECT_EQ(listener.itemChanges, 2);
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 2);

    box.cellDoubleClicked(3, 1, juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                 0.0f, 0.0f, 0.0f, &box, &box, juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ(listener.doubleClickedRows, (std::vector<int>{3}));
    // The listener is declared after the box and so destroyed before it, which is why it has to be
    // removed. The items then change once more without raising its count.
    box.RemoveListener(&listener);
    box.SetItems(itemsOf({"x"}));
    EXPECT_EQ(listener.itemChanges, 2);
}

TEST_F(GuiTest, TableListBoxKeys)
{
    widgets::TableListBox box;
    box.setSize(200, 200);

    // No items: select-all deselects nothing and selects nothing.
    EXPECT_TRUE(box.keyPressed(selectAll));
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 0);

    box.SetItems(itemsOf({"a", "b", "c"}));
    // Two of three rows are selected, so the first press completes the selection; the next one
    // finds all selected and clears it.
    box.GetList().selectRangeOfRows(0, 1);
    EXPECT_TRUE(box.keyPressed(selectAll));
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 3);
    EXPECT_TRUE(box.keyPressed(selectAll));
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 0);

    // Escape deselects only a selection, and only without modifiers.
    box.GetList().selectRow(1);
    EXPECT_FALSE(box.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 1);
    EXPECT_TRUE(box.keyPressed(escape));
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 0);
    EXPECT_FALSE(box.keyPressed(escape)) << "the list's own handling";

    // Without multiple selection the shortcut is the list's.
    box.SetMultipleSelectionEnabled(false);
    box.GetList().selectRow(1);
    box.keyPressed(selectAll);
    EXPECT_EQ(box.GetList().getNumSelectedRows(), 1);
}

TEST_F(GuiTest, TableListBoxFontSizes)
{
    widgets::TableListBox box;
    struct Row
    {
        float asked, height;
        int rowHeight;
    };
    // Sizes are held between 1 and 120, and the row height is the whole part of the size plus 5:
    // 500 becomes 120 with rows of 125, 12.7 stays and gives 17, and -3 becomes 1 with rows of 6.
    for (const Row& row : {Row{0.5f, 1.0f, 6}, Row{500.0f, 120.0f, 125}, Row{12.7f, 12.7f, 17}, Row{-3.0f, 1.0f, 6}})
    {
        box.SetFontSize(row.asked);
        EXPECT_FLOAT_EQ(box.GetFont().getHeight(), row.height) << row.asked;
        EXPECT_EQ(box.GetList().getRowHeight(), row.rowHeight) << row.asked;
    }
    box.SetFontSize(120.0f);
    // A step is 1, and a step past either limit changes nothing: 120 stays 120 going up, and 1
    // stays 1 going down.
    box.IncrementFontSize();
    EXPECT_FLOAT_EQ(box.GetFont().getHeight(), 120.0f);
    box.DecrementFontSize();
    EXPECT_FLOAT_EQ(box.GetFont().getHeight(), 119.0f);
    box.SetFontSize(1.0f);
    box.DecrementFontSize();
    EXPECT_FLOAT_EQ(box.GetFont().getHeight(), 1.0f);
    box.IncrementFontSize();
    EXPECT_FLOAT_EQ(box.GetFont().getHeight(), 2.0f);
    EXPECT_EQ(box.GetList().getRowHeight(), 7);
}

TEST_F(GuiTest, TableListBoxDrawing)
{
    widgets::TableListBox box;
    box.SetItems(itemsOf({"/measured/delays 1.5 2.25", "/calibration/delays 0.75 0", "/speakers 2"}));

    // Rows outside the items draw nothing.
    juce::Image cell(juce::Image::ARGB, 100, 18, true);
    {
        // The image starts fully transparent, so alpha 0 afterwards means nothing was drawn. With
        // three items, -1 and 3 are the rows just outside at either end.
        juce::Graphics g(cell);
        box.paintCell(g, -1, 1, 100, 18, false);
        box.paintCell(g, 3, 1, 100, 18, false);
    }
    for (int x = 0; x < 100; x += 3)
        for (int y = 0; y < 18; y += 3)
            ASSERT_EQ(cell.getPixelAt(x, y).getAlpha(), 0);
    {
        juce::Graphics g(cell);
        box.paintCell(g, 0, 1, 100, 18, false);
    }
    EXPECT_NEAR(cell.getPixelAt(99, 9).getAlpha(), 51, 2) << "the separator, black at alpha 0.2";

    struct Row
    {
        int row;
        bool selected;
        juce::Colour colour;
    };
    // The background goes by the row's position, white for rows 0 and 2 and pale blue for row 1,
    // unless the row is selected: then row 1 gets the darker blue.
    for (const Row& row : {Row{0, false, juce::Colours::white.withAlpha(0.75f)},
                           Row{1, false, juce::Colour(0xffedf3fe).withAlpha(0.75f)},
                           Row{2, false, juce::Colours::white.withAlpha(0.75f)},
                           Row{1, true, juce::Colour(0xff3875d7).withAlpha(0.75f)}})
    {
        juce::Image background(juce::Image::ARGB, 10, 10, true);
        juce::Graphics g(background);
        box.paintRowBackground(g, row.row, 10, 10, row.selected);
        const auto pixel = background.getPixelAt(5, 5);
        // ARGB images store colours multiplied by their alpha, so reading them back rounds; the
        // colours get more tolerance than the alpha.
        EXPECT_NEAR(pixel.getAlpha(), row.colour.getAlpha(), 1) << row.row;
        EXPECT_NEAR(pixel.getRed(), row.colour.getRed(), 3) << row.row;
        EXPECT_NEAR(pixel.getBlue(), row.colour.getBlue(), 3) << row.row;
    }

    box.setSize(260, 90);
    box.GetList().selectRow(1);
    gui_test::SaveScreenshot(gui_test::Snapshot(box), "table-list-box");
}

TEST_F(GuiTest, TableListBoxColumnFitsBesideTheScrollBar)
{
    // The vertical scroll bar comes with more rows or with taller ones: the column is fitted
    // again, so no horizontal scroll bar shows and a line too long for the row ends in the
    // ellipsis before the separator, inside what the list shows.
    struct Case
    {
        const char* name;
        int items;
        float fontSize;
    };
    // Both cases outgrow the box height of 90 in their own way: 12 rows of 18 make 216, and 3 rows
    // of 35 make 105. At font size 13 those 3 rows would need just 54 and fit.
    for (const Case& c : {Case{"more rows", 12, 13.0f}, Case{"larger font", 3, 30.0f}})
    {
        widgets::TableListBox box;
        box.setSize(260, 90);
        kel::StringArray lines;
        for (int i = 0; i < c.items; ++i)
            lines.PushBack("/speakers MWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMW");
        box.SetItems(itemsOf({"/a", "/b"}));
        auto& list = box.GetList();
        ASSERT_FALSE(list.getVerticalScrollBar().isVisible()) << c.name;
        box.SetItems(lines);
        box.SetFontSize(c.fontSize);

        EXPECT_TRUE(list.getVerticalScrollBar().isVisible()) << c.name;
        EXPECT_FALSE(list.getHorizontalScrollBar().isVisible()) << c.name;
        const int visible = list.getVisibleContentWidth();
        EXPECT_EQ(list.getHeader().getTotalWidth(), visible) << c.name;

        const auto image = gui_test::Snapshot(box);
        gui_test::SaveScreenshot(image, std::string("table-list-box-fitted-") + (c.fontSize > 13 ? "font" : "rows"));
        // Counts dark pixels in the first row, both end columns included. The separator, black at
        // alpha 0.2, comes out near 204 over white: too light for the ink limit of 160, yet below
        // the 230 that the last check asks of it.
        auto inkIn = [&](int fromX, int toX) {
            int ink = 0;
            for (int x = fromX; x <= toX; ++x)
                for (int y = 2; y < list.getRowHeight(); ++y)
                    if (image.getPixelAt(x, y).getRed() < 160)
                        ++ink;
            return ink;
        };
        // The cell starts right of the list's 1-pixel outline; its separator is its last column.
        const int separator = visible;
        // A line cut off by the scroll bar would leave ink right up to the separator; the ellipsis
        // ends before these two columns.
        EXPECT_EQ(inkIn(separator - 2, separator - 1), 0) << c.name << ": text cut at the scroll bar";
        EXPECT_GT(inkIn(separator - 60, separator - 3), 0) << c.name << ": the ellipsis";
        EXPECT_LT(image.getPixelAt(separator, list.getRowHeight() / 2).getRed(), 230) << c.name << ": separator";
    }
}

TEST_F(GuiTest, ClickingBelowTheRowsDeselects)
{
    auto* box = new widgets::TableListBox();
    box->setSize(200, 200);
    olma::DocumentWindow window(box);
    box->SetItems(itemsOf({"a", "b"}));
    box->GetList().selectRangeOfRows(0, 1);
    window.SetVisibleAndToFront();
    // The window's position must be settled before the click point is worked out, or a late move
    // would shift the box from under it.
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] { return window.getPeer() != nullptr && gui_test::IsViewable(window) && !window.IsKeepingPlace(); }));

    // A click (down and up) in the empty area under the two rows.
    auto* peer = window.getPeer();
    // Two rows of 18 end near 36, so 150 is well below them. The peer takes positions relative to
    // itself, hence the way over screen coordinates.
    const auto point = peer->globalToLocal(box->localPointToGlobal(juce::Point<float>(100.0f, 150.0f)));
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, point,
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    // The button is released at the same point 10 ms later, which makes it a click and not a drag.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, point, juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 10);
    EXPECT_EQ(box->GetList().getNumSelectedRows(), 0);
}
