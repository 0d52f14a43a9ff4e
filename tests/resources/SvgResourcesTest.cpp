/*
 * Checks the SVG icons that SvgResources builds for the values 0 to 25, both as text and as
 * drawings. Most tests get an icon's document through svgOf; where an outside tool has to judge
 * it, writeIcon first saves it to the temporary folder and the path is handed on. xmllint,
 * rsvg-convert, ImageMagick's convert and Python then check syntax, visible output and element
 * structure. Exact attribute text is searched for directly in the string, so those checks also fix
 * the order in which attributes are written.
 */
#include "utils/KelColorRGBA.h"
#include "utils/KelSvgResources.h"
#include "xml/KelXmlElement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using kel::SvgResources;
using Type = kel::SvgResources::Type;

namespace
{
constexpr int numIcons = 26;

std::string svgOf(int value)
{
    return SvgResources::GetSvgFor(static_cast<Type>(value)).GetStdString();
}

std::string writeIcon(int value)
{
    const std::string path = kel_test::TemporaryFolder() + "/icon" + std::to_string(value) + ".svg";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before another program opens the path. Binary mode keeps the "\r\n" line ends
    // unchanged.
    std::ofstream(path, std::ios::binary) << svgOf(value);
    return path;
}
} // namespace

TEST(SvgResources, EveryIconIsValidXmlAndRendersSomething)
{
    ASSERT_TRUE(kel_test::HasProgram("xmllint"));
    ASSERT_TRUE(kel_test::HasProgram("rsvg-convert"));
    ASSERT_TRUE(kel_test::HasProgram("convert"));

    for (int value = 0; value < numIcons; ++value)
    {
        SCOPED_TRACE("icon " + std::to_string(value));
        const std::string file = writeIcon(value);

        int status = -1;
        kel_test::RunProgram({"xmllint", "--noout", file}, &status, {}, true);
        EXPECT_EQ(status, 0);

        // Root attributes in the header's order.
        const std::string svg = svgOf(value);
        const auto rootStart = svg.find("<svg ");
        ASSERT_NE(rootStart, std::string::npos);
        // Entries without a closing quote match only the start of an attribute, because canvas
        // sizes differ between icons.
        const std::vector<std::string> order = {"version=\"1.1\"", "id=\"Layer_1\"",
                                                "xmlns=\"http://www.w3.org/2000/svg\"",
                                                "xmlns:xlink=\"http://www.w3.org/1999/xlink\"", "width=", "height=",
                                                "viewBox=\"0 0 ", "overflow=\"visible\"",
                                                "enable-background=\"new 0 0 ", "xml:space=\"preserve\""};
        size_t at = rootStart;
        for (const auto& attribute : order)
        {
            const auto found = svg.find(attribute, at);
            EXPECT_NE(found, std::string::npos) << attribute;
            // The position moves on only after a hit, so one missing attribute fails by itself and
            // the later ones are still looked for.
            at = found == std::string::npos ? at : found;
        }

        // rsvg-convert draws it: some pixel is not transparent.
        const std::string png = file + ".png";
        // From here on a failed run stops the test, since the steps after it need the picture and
        // then a number that std::stod can parse.
        kel_test::RunProgram({"rsvg-convert", "-w", "64", "-h", "64", "-o", png, file}, &status, {}, true);
        ASSERT_EQ(status, 0);
        const std::string coverage =
            kel_test::RunProgram({"convert", png, "-alpha", "extract", "-format", "%[fx:mean]", "info:"}, &status);
        ASSERT_EQ(status, 0);
        // The mean of the extracted alpha channel lies between 0 and 1. On 64 x 64 = 4096 pixels,
        // 0.02 equals about 82 fully opaque ones, so a few stray pixels are not enough.
        EXPECT_GT(std::stod(coverage), 0.02) << coverage;
    }
}

TEST(SvgResources, ValuesOutsideTheSetGiveNothing)
{
    // 26 is the first value past the last icon, 25; -1 tests the lower end.
    for (int value : {26, 27, 1000, -1})
    {
        EXPECT_EQ(SvgResources::CreateSvgFor(static_cast<Type>(value)), nullptr);
        EXPECT_EQ(svgOf(value), "");
    }
    EXPECT_EQ(SvgResources::toString(nullptr).GetStdString(), "");
}

TEST(SvgResources, DocumentLayout)
{
    // Below, rfind with position 0 can match only at the very start, which makes it a prefix test.
    const std::string svg = svgOf(static_cast<int>(Type::MagnifyingGlass));
    // Header line, blank line, the writer's comment, blank line, then the root.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n\r\n<!-- created by ", 0), 0u)
        << svg.substr(0, 120);
    EXPECT_NE(svg.find(" -->\r\n\r\n<svg "), std::string::npos);

    const std::string file = writeIcon(static_cast<int>(Type::MagnifyingGlass));
    EXPECT_EQ(kel_test::XPath(file, "string(/*/@width)"), "483.083");
    EXPECT_EQ(kel_test::XPath(file, "string(/*/@height)"), "483.083");
    EXPECT_EQ(kel_test::XPath(file, "string(/*/@viewBox)"), "0 0 483.083 483.083");
    EXPECT_EQ(kel_test::XPath(file, "string(/*/@enable-background)"), "new 0 0 483.083 483.083");
    // The elements are in the SVG default namespace, where a bare "g" in XPath 1.0 would match
    // nothing, hence local-name(). Attributes without a prefix have no namespace, so @fill works
    // as it is.
    EXPECT_EQ(kel_test::XPath(file, "string(/*/*[local-name()='g']/*[local-name()='path']/@fill)"), "black");

    // Canvas sizes given as numbers are written in the default number form.
    std::unique_ptr<kel::XmlElement> header(SvgResources::getDefaultSvgHeader(512.0, 70.32));
    // A whole number loses its fraction, 512.0 becoming "512", while 70.32 keeps its digits; the
    // viewBox repeats both in the same form.
    EXPECT_EQ(header->GetStringAttribute("width").GetStdString(), "512");
    EXPECT_EQ(header->GetStringAttribute("height").GetStdString(), "70.32");
    EXPECT_EQ(header->GetStringAttribute("viewBox").GetStdString(), "0 0 512 70.32");
}

TEST(SvgResources, ElementsAndPaintOfEachIcon)
{
    // Both texts are compared as whole lines with the script's output, so spacing counts: the
    // canvas is width, one space, height.
    struct Row
    {
        int value;
        const char* canvas;    // width x height
        const char* elements;  // local names in document order, children in brackets
    };
    // Element kinds in document order, as xmllint lists them (depth-first).
    const std::vector<Row> rows = {
        {0, "88.845 68.023", "circle circle radialGradient stop stop circle"},
        {1, "89.845 70.32", "circle circle radialGradient stop stop circle path"},
        {2, "76.845 68.023", "circle circle circle radialGradient stop stop circle"},
        {3, "88.845 68.023", "circle circle circle radialGradient stop stop circle line"},
        {4, "76.845 68.023", "g circle radialGradient stop stop circle g path"},
        {5, "483.083 483.083", "g path"},
        {6, "512 512", "path path"},
        {7, "512 512", "path path"},
        {8, "32 32", "path"},
        {9, "32 32", "path"},
        {10, "200 200", "g path path"},
        {11, "200 200", "g path path"},
        {12, "512 512", "g path path"},
        {13, "512 512", "g path path"},
        {14, "512 512", "g path path"},
        {15, "512 512", "g path path path"},
        {16, "512 512", "path"},
        {17, "512 512", "path"},
        {18, "512 512", "path path"},
        {19, "512 512", "path"},
        {20, "512 512", "path path"},
        {21, "800 800", "path path"},
        {22, "800 800", "path path"},
        {23, "512 512", "path"},
        {24, "512 512", "path"},
        {25, "510 510", "path polygon"},
    };
    // A new icon needs a row here as well as a higher numIcons.
    ASSERT_EQ(rows.size(), static_cast<size_t>(numIcons));

    // ElementTree names a tag "{namespace}local", so the part after "}" is the local name. iter()
    // yields the root first and [1:] drops it. The list is flat: "g path" does not tell whether
    // the path lies inside the group.
    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "names = [e.tag.split('}')[-1] for e in root.iter()][1:]\n"
        "print(root.get('width') + ' ' + root.get('height'))\n"
        "print(' '.join(names))\n";
    for (const auto& row : rows)
    {
        SCOPED_TRACE("icon " + std::to_string(row.value));
        const auto lines = kel_test::SplitLines(kel_test::RunPython(script, {writeIcon(row.value)}));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], row.canvas);
        EXPECT_EQ(lines[1], row.elements);
    }

    // The listener heads use the gradient they define.
    for (int value : {0, 1, 2, 3, 4})
    {
        const std::string svg = svgOf(value);
        // The id defined here and the url(#...) in the next check must agree, or the circle's fill
        // would refer to nothing.
        EXPECT_NE(svg.find("<radialGradient id=\"XMLID_2_\""), std::string::npos) << value;
        EXPECT_NE(svg.find("<circle fill=\"url(#XMLID_2_)\" stroke=\"#000000\" cx="), std::string::npos) << value;
    }
    EXPECT_NE(svgOf(1).find("<path fill=\"none\" stroke=\"#000000\" stroke-width=\"5\" d="), std::string::npos);
    EXPECT_NE(svgOf(3).find("<line fill=\"none\" stroke=\"#000000\" stroke-width=\"13\" x1="), std::string::npos);
    // The turn is about the point (38, 34), close to the middle of this icon's 76.845 x 68.023
    // canvas.
    EXPECT_NE(svgOf(4).find("<g transform=\"rotate(90 38 34)\">"), std::string::npos);
    // The translation acts on the points first and is then scaled, so the drawing shifts by 330 *
    // 0.08 = 26.4 and 150 * 0.08 = 12 units.
    EXPECT_NE(svgOf(4).find("<g transform=\"scale(0.08) translate(330 150)\" stroke=\"black\">"), std::string::npos);
    EXPECT_NE(svgOf(10).find("<path stroke=\"#000000\" stroke-width=\"1\" d="), std::string::npos);
    EXPECT_NE(svgOf(15).find("\" stroke=\"black\" stroke-width=\"1\" fill=\"black\"/>"), std::string::npos);
    // With d as the first attribute, no paint is written ahead of the path data.
    EXPECT_NE(svgOf(6).find("<path d=\""), std::string::npos);
}

TEST(SvgResources, ClockPaint)
{
    const std::string black = svgOf(static_cast<int>(Type::Clock));
    EXPECT_NE(black.find("<path fill=\"#000000\" stroke=\"none\" d=\""), std::string::npos);
    EXPECT_NE(black.find("<polygon fill=\"#000000\" stroke=\"none\" points=\""), std::string::npos);

    const std::string red =
        SvgResources::toString(SvgResources::CreateSvgForClock(kel::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f))).GetStdString();
    // The red channel's 1.0 becomes ff and the zeros become 00. Alpha is not part of the hex
    // colour, and the match allows no other attribute between fill and stroke.
    EXPECT_NE(red.find("<path fill=\"#ff0000\" stroke=\"none\""), std::string::npos);
    EXPECT_NE(red.find("<polygon fill=\"#ff0000\" stroke=\"none\""), std::string::npos);
}
