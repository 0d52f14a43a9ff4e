/*
 * Tests the colour name table and the hex text of colours against three references: the key list
 * in keyOrder, the constants that KEL_COLOR_LIST expands to, and the CSS 3 values read from
 * Python. A colour added to that list also has to go into keyOrder and into the counts of 137. The
 * map is compared as packed integers with alpha in the top byte, and ColorRGBA as text.
 * EveryColourMatchesWebcolors is the one test that starts Python, so it depends on the webcolors
 * module being installed.
 */
#include "containers/KelStringMap.h"
#include "utils/KelColorRGBA.h"
#include "utils/KelColors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using kel::ColorRGB;
using kel::ColorRGBA;
namespace Colors = kel::Colors;

namespace
{
// Keeps the identifier as text beside its value, so one string serves as the CSS key, the map key
// and the failure trace.
struct NamedConstant
{
    std::string name;
    ColorRGB color;
};

const std::vector<NamedConstant>& constants()
{
// The three channel arguments are dropped: navy becomes {"navy", Colors::navy}, so the tests see
// the constant itself and not the numbers in the list.
#define KEL_TEST_COLOR(name, red, green, blue) {#name, Colors::name},
    // Built on the first call from a running test, not during static initialisation, where the
    // order between source files is not fixed.
    static const std::vector<NamedConstant> all = {KEL_COLOR_LIST(KEL_TEST_COLOR)};
#undef KEL_TEST_COLOR
    return all;
}

/** The CSS 3 colour keywords with their "#rrggbb" values, as python3-webcolors knows them. */
std::map<std::string, std::string> webcolorsTable()
{
    // Starts as a failure, so a run that sets no status is noticed. The check below has to be an
    // EXPECT because the ASSERT macros need a function returning void.
    int status = -1;
    const std::string out = kel_test::RunPython(
        "import webcolors\n"
        "for name, value in sorted(webcolors.CSS3_NAMES_TO_HEX.items()):\n"
        "    print(name, value)\n",
        {}, &status);
    EXPECT_EQ(status, 0);
    std::map<std::string, std::string> table;
    std::istringstream lines(out);
    std::string name, value;
    // A line such as "navy #000080" is split at the space, and substr(1) removes the '#', which
    // leaves "000080". No output gives an empty map, which the caller reports.
    while (lines >> name >> value)
        table[name] = value.substr(1);
    return table;
}

// Pads to eight lower-case digits, so 0x80 becomes "00000080" and can be compared with the text
// from Python.
std::string hex8(unsigned int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

// The literals are joined into one string, so a line without its final space would merge two
// names. The order is part of the test and is not alphabetical: darkgrey comes before darkgreen.
const char* const keyOrder =
    "black white blue grey green red yellow aliceblue antiquewhite aqua aquamarine azure beige bisque "
    "blanchedalmond blueviolet brown burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk "
    "crimson cyan darkblue darkcyan darkgoldenrod darkgrey darkgreen darkkhaki darkmagenta darkolivegreen "
    "darkorange darkorchid darkred darksalmon darkseagreen darkslateblue darkslategrey darkturquoise "
    "darkviolet deeppink deepskyblue dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro "
    "gold goldenrod greenyellow honeydew hotpink indianred indigo ivory khaki lavender lavenderblush "
    "lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgreen lightgrey lightpink "
    "lightsalmon lightseagreen lightskyblue lightslategrey lightsteelblue lightyellow lime limegreen linen "
    "magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue "
    "mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose navajowhite navy "
    "oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred "
    "papayawhip peachpuff peru pink plum powderblue purple rosybrown royalblue saddlebrown salmon sandybrown "
    "seagreen seashell sienna silver skyblue slateblue slategrey snow springgreen steelblue tan teal thistle "
    "tomato turquoise violet wheat whitesmoke yellowgreen";
} // namespace

TEST(Colors, TableHoldsOneKeyPerColourInItsOrder)
{
    const auto& map = Colors::getColorsNameMap();
    std::istringstream names(keyOrder);
    std::vector<std::string> expected;
    for (std::string name; names >> name;)
        expected.push_back(name);
    // Fatal checks, because the loop below indexes both lists with the same i.
    ASSERT_EQ(expected.size(), 137u);
    ASSERT_EQ(map.Size(), 137u);
    for (unsigned long i = 0; i < map.Size(); ++i)
        EXPECT_EQ(map.GetKeys()[i].GetStdString(), expected[i]) << i;
    EXPECT_EQ(constants().size(), 137u);

    // Red reads as ff alpha, ff red, 00 green, 00 blue.
    EXPECT_EQ(map.GetValue("red"), 0xffff0000u);
    EXPECT_EQ(map.GetValue("darkgrey"), 0xff555555u);
    EXPECT_EQ(map.GetValue("grey"), 0xff808080u);
    EXPECT_EQ(map.GetValue("lightgrey"), 0xffd3d3d3u);
}

TEST(Colors, EveryColourMatchesWebcolors)
{
    const std::map<std::string, std::string> css = webcolorsTable();
    ASSERT_FALSE(css.empty()) << "python3-webcolors is missing";
    const auto& map = Colors::getColorsNameMap();
    for (const NamedConstant& c : constants())
    {
        SCOPED_TRACE(c.name);
        // darkgrey is 555555 here, unlike in CSS, so it bypasses the lookup. For a name CSS lacks,
        // at() throws and the test fails.
        const std::string expected = c.name == "darkgrey" ? "555555" : css.at(c.name);
        const ColorRGBA color(c.color);
        EXPECT_EQ(color.ToSvg().GetStdString(), expected);
        EXPECT_EQ(color.ToHtmlCode().GetStdString(), "0xff" + expected);
        EXPECT_EQ(hex8(map.GetValue(c.name.c_str())), "ff" + expected);
    }
    // The "gray" spellings and three CSS keywords are not names.
    for (const auto& entry : css)
    {
        // The substring search also catches darkslategray and its like, while the "grey" spellings
        // in the same CSS table must be valid.
        const bool excluded = entry.first.find("gray") != std::string::npos || entry.first == "ghostwhite" ||
                              entry.first == "lawngreen" || entry.first == "moccasin";
        EXPECT_EQ(Colors::IsValid(entry.first.c_str()), !excluded) << entry.first;
    }
}

TEST(Colors, NamesIgnoreCaseAndQuotes)
{
    for (const char* name : {"blue", "Blue", "BLUE", "\"red\"", "'DarkGrey'", "lightgoldenrodyellow"})
        EXPECT_TRUE(Colors::IsValid(name)) << name;
    // Blanks are not trimmed and hex codes are not accepted, so "blue " and "#0000ff" fail.
    for (const char* name : {"gray", "darkgray", "ghostwhite", "lawngreen", "moccasin", "", "blue ", "#0000ff"})
        EXPECT_FALSE(Colors::IsValid(name)) << name;
}

TEST(ColorRGBA, TextForms)
{
    EXPECT_EQ(ColorRGBA(Colors::darkgrey).ToHtmlCode().GetStdString(), "0xff555555");
    EXPECT_EQ(ColorRGBA(Colors::navy).ToHtmlCode().GetStdString(), "0xff000080");
    EXPECT_EQ(ColorRGBA(Colors::black).ToHtmlCode().GetStdString(), "0xff000000");
    EXPECT_EQ(ColorRGBA(Colors::black).ToSvg().GetStdString(), "000000");

    const ColorRGBA clearBlue(0.0f, 0.0f, 1.0f, 0.0f);
    // The HTML form is a number without leading zeros: alpha 0 with blue gives 0x000000ff, printed
    // as "0xff". The SVG form leaves alpha out and keeps six digits.
    EXPECT_EQ(clearBlue.ToHtmlCode().GetStdString(), "0xff");
    EXPECT_EQ(clearBlue.ToSvg().GetStdString(), "0000ff");
    EXPECT_EQ(ColorRGBA(0, 0, 0, 0).ToHtmlCode().GetStdString(), "0x0");

    // 255 * 0.5 = 127.5 is truncated toward zero.
    EXPECT_EQ(ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f).ToHtmlCode().GetStdString(), "0x7f7f7f7f");

    // Channels outside 0..1 stay within one byte each.
    EXPECT_EQ(ColorRGBA(2.0f, -1.0f, 0.0f, 1.0f).ToSvg().GetStdString(), "ff0000");
}

TEST(ColorRGBA, EveryByteSurvivesTheSinglePrecisionChannel)
{
    // Since the conversion to text truncates, a float channel stored slightly below byte / 255
    // would print one step too low. Trying the 256 values shows that none does.
    for (unsigned int byte = 0; byte < 256; ++byte)
    {
        char expected[8];
        std::snprintf(expected, sizeof(expected), "%02x%02x%02x", byte, byte, byte);
        const ColorRGB c = ColorRGB::FromBytes(byte, byte, byte);
        EXPECT_EQ(ColorRGBA(c).ToSvg().GetStdString(), expected);
    }
}
