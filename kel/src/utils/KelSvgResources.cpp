/*
 * Builds the built-in icons as XmlElement trees from the texts in SvgArtwork. CreateSvgFor picks a
 * builder by type; the builder makes its elements with the local helpers, and svg() puts them
 * under a root that carries the canvas size. Children are added in list order and SVG paints in
 * document order, so a later entry covers an earlier one. The builders keep no pointer to what
 * they return: the tree is the caller's, unless it is passed to toString(), which deletes it.
 */
#include "utils/KelSvgResources.h"

#include "utils/KelColorRGBA.h"
#include "utils/KelColors.h"
#include "utils/KelSvgArtwork.h"
#include "xml/KelXmlElement.h"

namespace kel
{
namespace
{
using SvgArtwork::Circle;

// Values are C strings, so an attribute computed as a String is set directly on the element
// instead, as the clock builder does.
XmlElement* element(const char* tagName, std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    auto* e = new XmlElement(tagName);
    for (const auto& attribute : attributes)
        e->SetAttribute(attribute.first, attribute.second);
    return e;
}

// Sets no fill, so SVG's default black applies and the ears and the nose come out as solid discs.
XmlElement* strokedCircle(const Circle& c)
{
    return element("circle", {{"stroke", "#000000"}, {"cx", c.cx}, {"cy", c.cy}, {"r", c.r}});
}

/** The white-to-black gradient "XMLID_2_" that the head circles fill with. */
XmlElement* headGradient(const Circle& c)
{
    // With userSpaceOnUse, cx, cy and r are in drawing units rather than fractions of the filled
    // shape. In the front view the centre (40, 26) lies up and left of the head's (44.4225,
    // 34.0115), which puts the highlight there.
    auto* gradient = element("radialGradient",
                             {{"id", "XMLID_2_"}, {"cx", c.cx}, {"cy", c.cy}, {"r", c.r}, {"gradientUnits", "userSpaceOnUse"}});
    gradient->AddChildElement(element("stop", {{"offset", "0"}, {"style", "stop-color:#FFFFFF"}}));
    // Past the gradient's radius this last colour continues, so the far rim of the head is black.
    gradient->AddChildElement(element("stop", {{"offset", "1"}, {"style", "stop-color:#000000"}}));
    return gradient;
}

// The fill refers to the id that headGradient() sets, so a drawing with a head also needs that
// gradient, and the two ids must stay equal.
XmlElement* head(const Circle& c)
{
    return element("circle",
                   {{"fill", "url(#XMLID_2_)"}, {"stroke", "#000000"}, {"cx", c.cx}, {"cy", c.cy}, {"r", c.r}});
}

// Without fill or stroke attributes the path is filled black and has no outline.
XmlElement* plainPath(const char* d)
{
    return element("path", {{"d", d}});
}

/** A path filled and stroked in black, as the button icons draw. */
XmlElement* blackPath(const char* d)
{
    return element("path", {{"d", d}, {"stroke", "black"}, {"stroke-width", "1"}, {"fill", "black"}});
}

// Attributes set on the returned group, such as a transform or a stroke, then act on all its
// children.
XmlElement* group(std::initializer_list<XmlElement*> children)
{
    auto* g = new XmlElement("g");
    for (auto* child : children)
        g->AddChildElement(child);
    return g;
}

XmlElement* svg(double width, double height, std::initializer_list<XmlElement*> children)
{
    auto* root = SvgResources::getDefaultSvgHeader(width, height);
    for (auto* child : children)
        root->AddChildElement(child);
    return root;
}

// The parameter is a reference to an array of exactly two texts, so artwork with another number of
// pieces does not compile.
XmlElement* padLock3(const char* const (&paths)[2])
{
    return svg(200, 200,
               {group({element("path", {{"stroke", "#000000"}, {"stroke-width", "1"}, {"d", paths[0]}}),
                       element("path", {{"stroke", "#000000"}, {"stroke-width", "1"}, {"d", paths[1]}})})});
}

// The ring comes from here, so the sign must be drawn for the same 512 by 512 canvas, centred on
// (256, 256).
XmlElement* roundButton(const char* sign)
{
    return svg(512, 512, {group({blackPath(SvgArtwork::buttonRing), blackPath(sign)})});
}
} // namespace

// Each number is turned into text once, so the size and the view box made from it cannot differ.
XmlElement* SvgResources::getDefaultSvgHeader(double width, double height)
{
    return getDefaultSvgHeader(String(width), String(height));
}

XmlElement* SvgResources::getDefaultSvgHeader(const String& width, const String& height)
{
    auto* root = new XmlElement("svg");
    root->SetAttribute("version", "1.1");
    root->SetAttribute("id", "Layer_1");
    root->SetAttribute("xmlns", "http://www.w3.org/2000/svg");
    root->SetAttribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
    root->SetAttribute("width", width);
    root->SetAttribute("height", height);
    // The view box repeats the size, so one drawing unit is one unit of width and height: "32" and
    // "32" give "0 0 32 32". Starting from a String makes << append text.
    root->SetAttribute("viewBox", String("0 0 ") << width << " " << height);
    root->SetAttribute("overflow", "visible");
    root->SetAttribute("enable-background", String("new 0 0 ") << width << " " << height);
    root->SetAttribute("xml:space", "preserve");
    return root;
}

String SvgResources::toString(XmlElement* tree)
{
    // CreateSvgFor returns null for an unknown type, so GetSvgFor can pass its result on
    // unchecked.
    if (tree == nullptr)
        return String();

    // Deletes the tree when the function is left, also by an exception from CreateDocument. The
    // returned text is complete before this destructor runs.
    struct Owner
    {
        XmlElement* tree;
        ~Owner() { delete tree; }
    } owner{tree};
    return tree->CreateDocument(String(), false, true, "UTF-8", 200);
}

String SvgResources::GetSvgFor(const Type& type)
{
    return toString(CreateSvgFor(type));
}

XmlElement* SvgResources::CreateSvgFor(const Type& type)
{
    // There is no default label, so a compiler that checks enum switches can report a new Type
    // that has no case here.
    switch (type)
    {
        case Type::ListenerFront: return CreateSvgForListenerFront();
        case Type::ListenerFrontWithHeadphones: return CreateSvgForListenerFrontWithHeadphones();
        case Type::ListenerTop: return CreateSvgForListenerTop();
        case Type::ListenerTopWithHeadphones: return CreateSvgForListenerTopWithHeadphones();
        case Type::ListenerRight: return CreateSvgForListenerRight();
        case Type::MagnifyingGlass: return CreateSvgForMagnifyingGlass();
        case Type::PadLock: return CreateSvgForPadLock();
        case Type::PadUnLock: return CreateSvgForPadUnLock();
        case Type::PadLock2: return CreateSvgForPadLock2();
        case Type::PadUnLock2: return CreateSvgForPadUnLock2();
        case Type::PadLock3: return CreateSvgForPadLock3();
        case Type::PadUnLock3: return CreateSvgForPadUnLock3();
        case Type::PlusButton: return CreateSvgForPlusButton();
        case Type::MinusButton: return CreateSvgForMinusButton();
        case Type::CrossButton: return CreateSvgForCrossButton();
        case Type::CautionButton: return CreateSvgForCautionButton();
        case Type::CloudUploading: return CreateSvgForCloudUploading();
        case Type::CloudDownloading: return CreateSvgForCloudDownloading();
        case Type::PowerButton: return CreateSvgForPowerButton();
        case Type::RefreshArrow1: return CreateSvgForRefreshArrow1();
        case Type::RefreshArrow2: return CreateSvgForRefreshArrow2();
        case Type::ZoomOut: return CreateSvgForZoomOut();
        case Type::ZoomIn: return CreateSvgForZoomIn();
        case Type::Notepad: return CreateSvgForNotepad();
        case Type::GearWithWrench: return CreateSvgForGearWithWrench();
        case Type::Clock: return CreateSvgForClock(ColorRGBA(Colors::black));
    }
    // Reached only when a number outside the enumeration was cast to Type.
    return nullptr;
}

//==============================================================================
XmlElement* SvgResources::CreateSvgForListenerFront()
{
    using namespace SvgArtwork;
    // The head comes after the ears and hides their inner edges: the left ear reaches x = 15.5,
    // while the head begins at 14.4225.
    return svg(88.845, 68.023,
               {strokedCircle(listenerFrontEars[0]), strokedCircle(listenerFrontEars[1]),
                headGradient(listenerFrontGradient), head(listenerFrontHead)});
}

XmlElement* SvgResources::CreateSvgForListenerFrontWithHeadphones()
{
    using namespace SvgArtwork;
    // The headband comes last, so it lies over the ears. It needs fill "none", as the default
    // black would fill the area under the curve and cover the head.
    return svg(89.845, 70.32,
               {strokedCircle(listenerHeadphonesEars[0]), strokedCircle(listenerHeadphonesEars[1]),
                headGradient(listenerHeadphonesGradient), head(listenerHeadphonesHead),
                element("path", {{"fill", "none"}, {"stroke", "#000000"}, {"stroke-width", "5"}, {"d", listenerHeadband}})});
}

XmlElement* SvgResources::CreateSvgForListenerTop()
{
    using namespace SvgArtwork;
    // The third circle is the nose; it reaches down to y = 14, and the head, whose top is at 9,
    // covers its lower part.
    return svg(76.845, 68.023,
               {strokedCircle(listenerTopCircles[0]), strokedCircle(listenerTopCircles[1]),
                strokedCircle(listenerTopCircles[2]), headGradient(listenerTopGradient), head(listenerTopHead)});
}

XmlElement* SvgResources::CreateSvgForListenerTopWithHeadphones()
{
    using namespace SvgArtwork;
    const auto& band = listenerTopHeadband;
    // The band is a straight line across the head at y = 37; its stroke of 13 covers y from 30.5
    // to 43.5.
    return svg(88.845, 68.023,
               {strokedCircle(listenerTopHeadphonesCircles[0]), strokedCircle(listenerTopHeadphonesCircles[1]),
                strokedCircle(listenerTopHeadphonesCircles[2]), headGradient(listenerTopHeadphonesGradient),
                head(listenerTopHeadphonesHead),
                element("line", {{"fill", "none"},
                                 {"stroke", "#000000"},
                                 {"stroke-width", "13"},
                                 {"x1", band[0]},
                                 {"y1", band[1]},
                                 {"x2", band[2]},
                                 {"y2", band[3]}})});
}

XmlElement* SvgResources::CreateSvgForListenerRight()
{
    using namespace SvgArtwork;
    auto* turned = group({strokedCircle(listenerRightEar), headGradient(listenerRightGradient), head(listenerRightHead)});
    // Turns about the head's own centre, so the head stays in place while the ear moves from (38,
    // 62) to (10, 34), at the back. The gradient turns along with it.
    turned->SetAttribute("transform", "rotate(90 38 34)");
    auto* nose = group({element("path", {{"stroke-width", "10"}, {"d", listenerRightNose}})});
    // The translation applies first, then the scale: the tip (560, 200) becomes (890, 350) and
    // then (71.2, 28), beyond the head's right edge at 66. The stroke of 10 shrinks to 0.8.
    nose->SetAttribute("transform", "scale(0.08) translate(330 150)");
    // The path inside sets only a stroke width and inherits this colour.
    nose->SetAttribute("stroke", "black");
    return svg(76.845, 68.023, {turned, nose});
}

XmlElement* SvgResources::CreateSvgForMagnifyingGlass()
{
    // The canvas ends with the handle, whose round end has its centre at 453.08 and a radius of
    // 30.
    return svg(483.083, 483.083, {group({blackPath(SvgArtwork::magnifyingGlass)})});
}

XmlElement* SvgResources::CreateSvgForPadLock()
{
    return svg(512, 512, {plainPath(SvgArtwork::padLock[0]), plainPath(SvgArtwork::padLock[1])});
}

XmlElement* SvgResources::CreateSvgForPadUnLock()
{
    return svg(512, 512, {plainPath(SvgArtwork::padUnLock[0]), plainPath(SvgArtwork::padUnLock[1])});
}

XmlElement* SvgResources::CreateSvgForPadLock2()
{
    // Shackle and body are subpaths of one text here, so a single path is enough.
    return svg(32, 32, {plainPath(SvgArtwork::padLock2)});
}

XmlElement* SvgResources::CreateSvgForPadUnLock2()
{
    return svg(32, 32, {plainPath(SvgArtwork::padUnLock2)});
}

XmlElement* SvgResources::CreateSvgForPadLock3()
{
    return padLock3(SvgArtwork::padLock3);
}

XmlElement* SvgResources::CreateSvgForPadUnLock3()
{
    return padLock3(SvgArtwork::padUnLock3);
}

XmlElement* SvgResources::CreateSvgForPlusButton()
{
    return roundButton(SvgArtwork::plusSign);
}

XmlElement* SvgResources::CreateSvgForMinusButton()
{
    return roundButton(SvgArtwork::minusSign);
}

XmlElement* SvgResources::CreateSvgForCrossButton()
{
    return roundButton(SvgArtwork::crossSign);
}

XmlElement* SvgResources::CreateSvgForCautionButton()
{
    const auto& c = SvgArtwork::caution;
    // The frame's middle is a hole, so the bar and the dot stay visible inside it.
    return svg(512, 512, {group({blackPath(c[0]), blackPath(c[1]), blackPath(c[2])})});
}

XmlElement* SvgResources::CreateSvgForCloudUploading()
{
    return svg(512, 512, {plainPath(SvgArtwork::cloudUploading)});
}

XmlElement* SvgResources::CreateSvgForCloudDownloading()
{
    return svg(512, 512, {plainPath(SvgArtwork::cloudDownloading)});
}

XmlElement* SvgResources::CreateSvgForPowerButton()
{
    return svg(512, 512, {plainPath(SvgArtwork::powerButton[0]), plainPath(SvgArtwork::powerButton[1])});
}

XmlElement* SvgResources::CreateSvgForRefreshArrow1()
{
    return svg(512, 512, {plainPath(SvgArtwork::refreshArrow1)});
}

XmlElement* SvgResources::CreateSvgForRefreshArrow2()
{
    // The second arrow is the first turned by 180 degrees about (256, 256).
    return svg(512, 512, {plainPath(SvgArtwork::refreshArrow2[0]), plainPath(SvgArtwork::refreshArrow2[1])});
}

XmlElement* SvgResources::CreateSvgForZoomOut()
{
    // Both zoom icons share the lens; the signs are centred on its centre, (320, 320), not on the
    // canvas.
    return svg(800, 800, {plainPath(SvgArtwork::zoomLens), plainPath(SvgArtwork::zoomOutSign)});
}

XmlElement* SvgResources::CreateSvgForZoomIn()
{
    return svg(800, 800, {plainPath(SvgArtwork::zoomLens), plainPath(SvgArtwork::zoomInSign)});
}

XmlElement* SvgResources::CreateSvgForNotepad()
{
    return svg(512, 512, {plainPath(SvgArtwork::notepad)});
}

XmlElement* SvgResources::CreateSvgForGearWithWrench()
{
    return svg(512, 512, {plainPath(SvgArtwork::gearWithWrench)});
}

XmlElement* SvgResources::CreateSvgForClock(const ColorRGBA& colour)
{
    // One text serves both shapes, so dial and hands have the same colour.
    const String fill = String("#") << colour.ToSvg();
    auto* dial = new XmlElement("path");
    dial->SetAttribute("fill", fill);
    dial->SetAttribute("stroke", "none");
    dial->SetAttribute("d", SvgArtwork::clockDial);
    // The hands are a polygon, so their coordinates go into "points" rather than "d".
    auto* hands = new XmlElement("polygon");
    hands->SetAttribute("fill", fill);
    hands->SetAttribute("stroke", "none");
    hands->SetAttribute("points", SvgArtwork::clockHands);
    // The dial's centre is (255, 255) and its radius 250, which leaves a margin of 5 on each side.
    return svg(510, 510, {dial, hands});
}
} // namespace kel
