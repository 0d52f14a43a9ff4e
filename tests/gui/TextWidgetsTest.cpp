#include "GuiTestSupport.h"

#include "common/OlmaDocumentWindow.h"
#include "widgets/OlmaLabel.h"
#include "widgets/OlmaMagnifyingGlass.h"
#include "widgets/OlmaSearchField.h"
#include "widgets/OlmaTextEditor.h"

#include "TestSupport.h"

using gui_test::GuiTest;

namespace
{
/** The outline the editor's look-and-feel draws, alone, on a transparent image. */
juce::Image outlineOf(widgets::TextEditor& editor)
{
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g(image);
    editor.GetOwnLookAndFeel().drawTextEditorOutline(g, editor.getWidth(), editor.getHeight(), editor);
    return image;
}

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
    editor.SetText("caf\xc3\xa9", false);
    gui_test::Pump(30);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(editor.GetText().GetStdString(), "caf\xc3\xa9");
    editor.SetText("b", true);
    gui_test::Pump(30);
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
    EXPECT_EQ(image.getPixelAt(1, 12).getAlpha(), 0);

    // Focused and editable: grey, 2 pixels.
    window.SetVisibleAndToFront();
    editor->grabKeyboardFocus();
    ASSERT_TRUE(gui_test::PumpUntil([&] {
        editor->grabKeyboardFocus();
        return editor->hasKeyboardFocus(true);
    }));
    image = outlineOf(*editor);
    EXPECT_EQ(image.getPixelAt(0, 12).getRed(), 0x80);
    EXPECT_EQ(image.getPixelAt(0, 12).getAlpha(), 255);
    gui_test::SaveScreenshot(gui_test::Snapshot(*editor), "text-editor-focused");

    // Read-only: black again, even focused.
    editor->setReadOnly(true);
    image = outlineOf(*editor);
    EXPECT_EQ(image.getPixelAt(0, 12).getRed(), 0);
    EXPECT_NEAR(image.getPixelAt(0, 12).getAlpha(), 128, 8);
    editor->setReadOnly(false);

    // Rounded corners of 8, 2 pixels inside.
    editor->GetOwnLookAndFeel().cornerSize = 8.0f;
    window.getContentComponent()->unfocusAllComponents();
    image = outlineOf(*editor);
    EXPECT_EQ(image.getPixelAt(0, 12).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(2, 12).getAlpha(), 50);
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0) << "rounded corner";

    // Disabled: nothing.
    editor->setEnabled(false);
    image = outlineOf(*editor);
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
    EXPECT_EQ(field.getChildComponent(1), &editor) << "the editor in front";

    field.setSize(200, 24);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 181, 24));
    EXPECT_EQ(field.GetIcon().getBounds(), juce::Rectangle<int>(181, 4, 16, 16));
    field.setSize(20, 40);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 5, 40));
    EXPECT_EQ(field.GetIcon().getBounds(), juce::Rectangle<int>(5, 4, 12, 12));

    EXPECT_TRUE(field.IsEmpty());
    EXPECT_TRUE(field.GetAllText(" ").IsEmpty());
    editor.SetText("a  b", false);
    EXPECT_FALSE(field.IsEmpty());
    EXPECT_EQ(kel_test::TextsOf(field.GetAllText(" ")), (std::vector<std::string>{"a", "", "b"}));

    TextCounter counter;
    field.AddListener(&counter);
    field.Reset(false);
    gui_test::Pump(30);
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(counter.changes, 0);
    editor.SetText("x", false);
    field.Reset(true);
    gui_test::Pump(30);
    EXPECT_EQ(counter.changes, 1);
    editor.removeListener(&counter);

    field.setSize(200, 24);
    gui_test::SaveScreenshot(gui_test::Snapshot(field), "search-field-empty");
    editor.SetText("delays speakers", false);
    gui_test::SaveScreenshot(gui_test::Snapshot(field), "search-field-text");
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

    LabelCounter counter;
    label.addListener(&counter);
    label.SetText("/1", true);
    gui_test::Pump(30);
    EXPECT_EQ(counter.changes, 0);
    label.SetText("/2", false);
    gui_test::Pump(30);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(label.getText(), "/2");
    label.SetText("12 / 40", true);
    gui_test::Pump(30);
    EXPECT_EQ(counter.changes, 1);
    label.removeListener(&counter);

    label.JustifyRight();
    EXPECT_EQ(label.getJustificationType(), juce::Justification(juce::Justification::centredRight));
    label.SetFont(juce::Font("Arial", 11.0f, juce::Font::plain));
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 11.0f);
}
