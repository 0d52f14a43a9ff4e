/*
 * Exercises the text widgets through their public calls and through the pixels they draw. Pixel
 * checks use either an outline drawn alone by the look-and-feel or a snapshot of a whole
 * component, and text is located by comparing a picture with text to one without. Listener checks
 * run the posted messages first and read the count afterwards, since a count read earlier could
 * miss a notification still on its way. The counters are locals destroyed before the widget they
 * listen to, so the tests remove them as listeners before they end.
 */
#include "GuiTestSupport.h"

#include "common/OlmaDocumentWindow.h"
#include "common/OlmaGuiFunctions.h"
#include "widgets/OlmaLabel.h"
#include "widgets/OlmaMagnifyingGlass.h"
#include "widgets/OlmaSearchField.h"
#include "widgets/OlmaTextEditor.h"

#include "TestSupport.h"

#include <cmath>

using gui_test::GuiTest;

namespace
{
/** The outline the editor's look-and-feel draws, alone, on a transparent image. */
juce::Image outlineOf(widgets::TextEditor& editor)
{
    // The last argument clears the image, so alpha found later comes from the outline call alone.
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g(image);
    editor.GetOwnLookAndFeel().drawTextEditorOutline(g, editor.getWidth(), editor.getHeight(), editor);
    return image;
}

/** The box around the pixels where the text's image differs from the background's. */
juce::Rectangle<int> inkBounds(const juce::Image& text, const juce::Image& background)
{
    // Stays empty when no pixel differs enough. The loops follow the size of the text's image, so
    // both images must have the same size.
    juce::Rectangle<int> ink;
    for (int y = 0; y < text.getHeight(); ++y)
        for (int x = 0; x < text.getWidth(); ++x)
        {
            const auto a = text.getPixelAt(x, y), b = background.getPixelAt(x, y);
            // Darkness is opacity times lack of brightness: opaque black gives 1, while white and
            // full transparency both give 0. Dark text therefore stands out the same on a white or
            // a transparent background.
            const float darkA = a.getFloatAlpha() * (1.0f - a.getBrightness());
            const float darkB = b.getFloatAlpha() * (1.0f - b.getBrightness());
            // Faint antialiased edges do not count: black at alpha 0.2 on a transparent background
            // differs by 0.2 and is skipped, at alpha 0.5 it is ink.
            if (std::abs(darkA - darkB) > 0.25f)
                ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
        }
    return ink;
}

/** The ink of the text drawn freely, with room all round, in the editor's font. */
juce::Rectangle<int> freeInkOf(const juce::String& text, const juce::Font& font)
{
    juce::Image image(juce::Image::ARGB, 200, 80, true);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::black);
        g.setFont(font);
        // The start at (20, 30) leaves space for strokes that reach left of or above the text's
        // origin, and the 40 pixels of height leave space for descenders, so nothing is cut off.
        g.drawText(text, juce::Rectangle<float>(20.0f, 30.0f, 160.0f, 40.0f), juce::Justification::topLeft, false);
    }
    return inkBounds(image, juce::Image(juce::Image::ARGB, 200, 80, true));
}

// Counts callbacks, so a test can tell silence from exactly one notification.
struct TextCounter : juce::TextEditor::Listener
{
    void textEditorTextChanged(juce::TextEditor&) override { ++changes; }
    int changes = 0;
};

struct LabelCounter : juce::Label::Listener
{
    void labelTextChanged(juce::Label*) override { ++changes; }
    int changes = 0;
};
} // namespace

// After the defaults, the second argument of SetText is checked: false changes the text silently,
// true also tells the listeners.
TEST_F(GuiTest, TextEditorConstruction)
{
    widgets::TextEditor editor("title");
    EXPECT_TRUE(editor.isEmpty());
    EXPECT_EQ(editor.getTextToShowWhenEmpty(), "title");
    EXPECT_EQ(editor.getFont(), juce::Font("Arial", 12.0f, juce::Font::plain));
    EXPECT_TRUE(editor.isMultiLine());
    EXPECT_FALSE(editor.getReturnKeyStartsNewLine());
    EXPECT_FALSE(editor.isPopupMenuEnabled());
    EXPECT_EQ(&editor.getLookAndFeel(), &editor.GetOwnLookAndFeel());
    EXPECT_EQ(editor.findColour(juce::TextEditor::backgroundColourId), juce::Colour(0x00ffffff));
    EXPECT_EQ(editor.findColour(juce::TextEditor::focusedOutlineColourId), juce::Colour(0xff808080));
    EXPECT_EQ(editor.findColour(juce::TextEditor::highlightColourId), juce::Colour(0xff0000ff).withAlpha(0.25f));

    TextCounter counter;
    editor.addListener(&counter);
    // The two bytes c3 a9 are one character in UTF-8. Getting the same bytes back shows that the
    // text is read and returned as UTF-8, not byte by byte.
    editor.SetText("caf\xc3\xa9", false);
    // Without running the posted messages first, a count of 0 would prove nothing.
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(editor.GetText().GetStdString(), "caf\xc3\xa9");
    editor.SetText("b", true);
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(counter.changes, 1);
    editor.removeListener(&counter);
}

TEST_F(GuiTest, TextEditorOutlines)
{
    auto* editor = new widgets::TextEditor("");
    editor->setSize(120, 24);
    olma::DocumentWindow window(editor);

    // Unfocused: black, 1 pixel, centred on the edges (half of it inside), square corners.
    auto image = outlineOf(*editor);
    EXPECT_NEAR(image.getPixelAt(0, 12).getAlpha(), 128, 8);
    EXPECT_EQ(image.getPixelAt(0, 12).getRed(), 0);
    EXPECT_GT(image.getPixelAt(0, 0).getAlpha(), 20) << "square corner";
    // The line ends at 0.5, so column 1 stays untouched.
    EXPECT_EQ(image.getPixelAt(1, 12).getAlpha(), 0);

    // Focused and editable: grey, 2 pixels.
    window.SetVisibleAndToFront();
    editor->grabKeyboardFocus();
    // Focus can only settle once the window is really up, so the request is repeated on each check
    // until the editor or a child of it has the focus.
    ASSERT_TRUE(gui_test::PumpUntil([&] {
        editor->grabKeyboardFocus();
        return editor->hasKeyboardFocus(true);
    }));
    image = outlineOf(*editor);
    EXPECT_EQ(image.getPixelAt(0, 12).getRed(), 0x80);
    // A line of 2 pixels centred on x = 0 reaches from -1 to 1 and covers column 0 completely.
    EXPECT_EQ(image.getPixelAt(0, 12).getAlpha(), 255);
    gui_test::SaveScreenshot(gui_test::Snapshot(*editor), "text-editor-focused");

    // Read-only: black again, even focused.
    editor->setReadOnly(true);
    image = outlineOf(*editor);
    EXPECT_EQ(image.getPixelAt(0, 12).getRed(), 0);
    EXPECT_NEAR(image.getPixelAt(0, 12).getAlpha(), 128, 8);
    // Editable again, so that the following steps do not depend on the read-only state.
    editor->setReadOnly(false);

    // Rounded corners of 8, 2 pixels inside.
    editor->GetOwnLookAndFeel().cornerSize = 8.0f;
    // Gives up the focus, so that the unfocused outline is the one measured with the new corners.
    window.getContentComponent()->unfocusAllComponents();
    image = outlineOf(*editor);
    EXPECT_EQ(image.getPixelAt(0, 12).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(2, 12).getAlpha(), 50);
    // With the outline 2 pixels inside, the corner's arc has its centre at (10, 10). The middle of
    // pixel (2, 2) is about 10.6 away from it, well outside the radius of 8.
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0) << "rounded corner";

    // Disabled: nothing.
    editor->setEnabled(false);
    image = outlineOf(*editor);
    // Every second pixel is enough: the outlines seen above lie on column 0 or column 2, and both
    // are sampled.
    for (int x = 0; x < 120; x += 2)
        for (int y = 0; y < 24; y += 2)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
}

TEST_F(GuiTest, SearchFieldLayoutAndWords)
{
    widgets::SearchField field;
    auto& editor = field.GetEditor();
    EXPECT_EQ(editor.getTextToShowWhenEmpty(), "search");
    EXPECT_FLOAT_EQ(editor.GetOwnLookAndFeel().cornerSize, 8.0f);
    EXPECT_EQ(editor.getFont(), juce::Font("Arial", 13.0f, juce::Font::plain));
    ASSERT_EQ(field.getNumChildComponents(), 2);
    EXPECT_EQ(field.getChildComponent(0), &field.GetIcon());
    // JUCE paints children in index order, so the higher index lies in front.
    EXPECT_EQ(field.getChildComponent(1), &editor) << "the editor in front";

    field.setSize(200, 24);
    // In both sizes the icon's side is the shorter side of the field less 8 (24 - 8 = 16, 20 - 8 =
    // 12), and the editor gets the width less the icon and 3 more pixels (200 - 16 - 3 = 181, 20 -
    // 12 - 3 = 5).
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 181, 24));
    EXPECT_EQ(field.GetIcon().getBounds(), juce::Rectangle<int>(181, 4, 16, 16));
    field.setSize(20, 40);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 5, 40));
    EXPECT_EQ(field.GetIcon().getBounds(), juce::Rectangle<int>(5, 4, 12, 12));

    EXPECT_TRUE(field.IsEmpty());
    EXPECT_TRUE(field.GetAllText(" ").IsEmpty());
    editor.SetText("a  b", false);
    EXPECT_FALSE(field.IsEmpty());
    // Two separators in a row keep an empty word between them, while the empty field above gives
    // no words at all.
    EXPECT_EQ(kel_test::TextsOf(field.GetAllText(" ")), (std::vector<std::string>{"a", "", "b"}));

    TextCounter counter;
    field.AddListener(&counter);
    field.Reset(false);
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(counter.changes, 0);
    // The field is empty after the first reset, so it needs a text again for the second one to
    // change anything. This text is set silently, which leaves Reset(true) as the only source of
    // the one notification.
    editor.SetText("x", false);
    field.Reset(true);
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(counter.changes, 1);
    editor.removeListener(&counter);

    field.setSize(200, 24);
    gui_test::SaveScreenshot(gui_test::Snapshot(field), "search-field-empty");
    editor.SetText("delays speakers", false);
    gui_test::SaveScreenshot(gui_test::Snapshot(field), "search-field-text");
}

TEST_F(GuiTest, TextEditorsShowWholeLetters)
{
    // The snapshot rows' title editors (130 x 20 in a row of 22, outline white at alpha 0.5) and
    // the inspector's search field (22 high): descenders keep their tails, and the search text
    // starts clear of the field's rounded corners.
    widgets::TextEditor title("");
    title.setFont(olma::GetFont("Arial", "plain", 13.0f));
    title.setColour(juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha(0.5f));
    title.setSize(130, 20);
    widgets::SearchField field;
    field.setSize(200, 22);
    auto& search = field.GetEditor();

    // Holds a reference, so the editors must outlive the loop over the cases.
    struct Case
    {
        const char* name;
        widgets::TextEditor& editor;
        int minimumLeft;
    };
    for (const Case& c : {Case{"title", title, 1}, Case{"search", search, 8}})
    {
        // A space instead of an empty text: the search field's editor shows its "search" prompt
        // when empty, and the comparison would take that for ink.
        c.editor.SetText(" ", false);
        const auto blank = gui_test::Snapshot(c.editor);
        c.editor.SetText("gjpqy", false);
        const auto image = gui_test::Snapshot(c.editor);
        gui_test::SaveScreenshot(image, std::string("text-editor-descenders-") + c.name);
        const auto ink = inkBounds(image, blank);
        // The same letters in the same font without an editor around them. If the editor clipped a
        // tail or a side, its ink would be smaller than this.
        const auto free = freeInkOf("gjpqy", c.editor.getFont());
        EXPECT_EQ(ink.getHeight(), free.getHeight()) << c.name << " " << ink.toString() << " against " << free.toString();
        EXPECT_EQ(ink.getWidth(), free.getWidth()) << c.name;
        // The bottom of a rectangle is exclusive. In the title editor, 20 high, a bottom of at
        // most 19 means the last ink row is 18 or higher up, which leaves row 19 to the outline.
        EXPECT_LE(ink.getBottom(), c.editor.getHeight() - 1) << c.name << ": tails above the outline";
        EXPECT_GE(ink.getX(), c.minimumLeft) << c.name;
    }
}

TEST_F(GuiTest, MagnifyingGlassDrawsTheIcon)
{
    widgets::MagnifyingGlass glass;
    EXPECT_TRUE(glass.HasDrawable());
    glass.setSize(32, 32);
    const auto image = gui_test::Snapshot(glass);
    gui_test::SaveScreenshot(image, "magnifying-glass");
    // The lens ring at the upper left, the handle's end at the lower right, black.
    EXPECT_GT(image.getPixelAt(1, 12).getAlpha(), 200);
    EXPECT_EQ(image.getPixelAt(1, 12).getRed(), 0);
    EXPECT_GT(image.getPixelAt(29, 29).getAlpha(), 100);
    EXPECT_EQ(image.getPixelAt(12, 12).getAlpha(), 0) << "inside the lens";

    // Text that cannot be parsed leaves the widget without a drawable. Painting must still work
    // then and leave the component transparent.
    widgets::MagnifyingGlass broken("not an SVG document");
    EXPECT_FALSE(broken.HasDrawable());
    broken.setSize(32, 32);
    const auto empty = gui_test::Snapshot(broken);
    for (int x = 0; x < 32; x += 2)
        for (int y = 0; y < 32; y += 2)
            ASSERT_EQ(empty.getPixelAt(x, y).getAlpha(), 0);
}

TEST_F(GuiTest, LabelChangesOnlyForAnotherText)
{
    widgets::Label label("/1");
    EXPECT_EQ(label.getText(), "/1");
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ(label.getFont(), juce::Font("Arial", "plain", 10.0f));

    // A notification needs both a different text and the flag: the same text with true stays
    // silent, a new text with false changes silently, and a new text with true notifies once.
    LabelCounter counter;
    label.addListener(&counter);
    label.SetText("/1", true);
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(counter.changes, 0);
    label.SetText("/2", false);
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(label.getText(), "/2");
    label.SetText("12 / 40", true);
    ASSERT_TRUE(gui_test::PumpPosted());
    EXPECT_EQ(counter.changes, 1);
    label.removeListener(&counter);

    label.JustifyRight();
    EXPECT_EQ(label.getJustificationType(), juce::Justification(juce::Justification::centredRight));
    label.SetFont(juce::Font("Arial", 11.0f, juce::Font::plain));
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 11.0f);
}
