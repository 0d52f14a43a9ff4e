#include "memory/KelMemoryOutputStream.h"
#include "xml/KelXmlElement.h"
#include "xml/KelXmlOutputFunctions.h"

#include "TestSupport.h"
#include "XmlLint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace kel
{
class XmlElementTestAccess
{
public:
    using DateText = XmlElement::DateText;
    static DateText& dateText() { return XmlElement::dateText(); }

    /** Gives the element a million children chained directly (appending walks the chain). */
    static void AddLongChildChain(XmlElement& parent)
    {
        XmlElement** slot = &parent.firstChild;
        while (*slot != nullptr)
            slot = &(*slot)->nextSibling;
        for (int i = 0; i < 1000000; ++i)
        {
            *slot = new XmlElement("x");
            slot = &(*slot)->nextSibling;
        }
    }
};
} // namespace kel

using kel::String;
using kel::XmlElement;
using Access = kel::XmlElementTestAccess;

namespace
{
String fixedDate()
{
    return String("14/12/2024 - 10h08m00s");
}

const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n\r\n"
                           "<!-- created by libkel v5.0.2 - 14/12/2024 - 10h08m00s -->\r\n\r\n";

/** The document as every caller in the system writes it. */
std::string documentOf(const XmlElement& root, const char* dtd = "")
{
    return root.CreateDocument(String(dtd), false, true, String("UTF-8"), 200).GetStdString();
}

std::string escaped(const std::string& text, bool encodeLineEnds)
{
    kel::MemoryOutputStream stream(16);
    kel::XmlOutputFunctions::escapeIllegalXmlChars(stream, String(text), encodeLineEnds);
    return stream.ConvertToUTF8().GetStdString();
}

XmlElement* elementWithText(const char* tag, const char* text)
{
    auto* element = new XmlElement(tag);
    element->AddTextElement(String(text));
    return element;
}

/** The comment shows a fixed date for the life of each test. */
class XmlDocumentTest : public testing::Test
{
protected:
    XmlDocumentTest() : saved(Access::dateText()) { Access::dateText() = &fixedDate; }
    ~XmlDocumentTest() override { Access::dateText() = saved; }

private:
    Access::DateText saved;
};
} // namespace

//==============================================================================
TEST(XmlEscaping, CodePointsAndLineEnds)
{
    struct Row
    {
        std::string text;
        bool encodeLineEnds;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"plain text, 'quoted' (ok) ~!", true, "plain text, 'quoted' (ok) ~!"},
        {"a\"b&c<d>e", false, "a&quot;b&amp;c&lt;d&gt;e"},
        {"^`", false, "&#94;&#96;"},
        {"a\nb\rc", true, "a&#xA;b&#xD;c"},
        {"a\nb\rc", false, "a\nb\rc"},
        {"\t\x1f\x7f", true, "&#9;&#31;&#127;"},
        {"\xc3\xa9t\xc3\xa9", false, "&#233;t&#233;"},
        {"\xe2\x82\xac \xf0\x9f\x8e\xb5", false, "&#8364; &#127925;"},
        {std::string("ab\0cd", 5), false, "ab"},
        {"", true, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(escaped(row.text, row.encodeLineEnds), row.expected) << row.text;
}

//==============================================================================
TEST(XmlElementTree, AttributesKeepTheirPlaceWhenReplaced)
{
    XmlElement element("a");
    element.SetAttribute(String("x"), String("1"));
    element.SetAttribute(String("y"), String("2"));
    element.SetAttribute(String("x"), String("3"));
    EXPECT_EQ(element.GetStringAttribute(String("x")), "3");
    EXPECT_EQ(element.GetStringAttribute(String("y")), "2");
    EXPECT_EQ(element.GetStringAttribute(String("z")), "");
    EXPECT_EQ(element.CreateDocument(String(), true, false, String("UTF-8"), 200), "<a x=\"3\" y=\"2\"/>");
}

TEST(XmlElementTree, ChildrenByNameAndNullChild)
{
    XmlElement root("root");
    auto* first = new XmlElement("item");
    auto* second = new XmlElement("item");
    root.AddChildElement(first);
    root.AddChildElement(nullptr);
    root.AddChildElement(second);
    root.AddTextElement(String("text"));
    EXPECT_EQ(root.GetChildByName(String("item")), first);
    EXPECT_EQ(root.GetChildByName(String("Item")), nullptr);
    EXPECT_EQ(root.GetChildByName(String("text")), nullptr);
    EXPECT_EQ(root.CreateDocument(String(), true, false, String("UTF-8"), 200),
              "<root><item>\r\n</item><item>\r\n</item>text</root>");
}

TEST(XmlElementTree, LongSiblingChainsAndDeepTreesAreDeleted)
{
    // Deleting must not recurse once per sibling: a million siblings would overflow the stack.
    auto root = std::make_unique<XmlElement>("root");
    XmlElement* parent = root.get();
    for (int i = 0; i < 1000; ++i)
    {
        auto* child = new XmlElement("deep");
        parent->AddChildElement(child);
        parent = child;
    }
    auto* wide = new XmlElement("wide");
    root->AddChildElement(wide);
    Access::AddLongChildChain(*wide);
    root.reset();
    SUCCEED();
}

//==============================================================================
TEST_F(XmlDocumentTest, LayoutOfAWholeDocument)
{
    XmlElement root("content");
    root.SetAttribute(String("version"), String("1"));
    auto* file = new XmlElement("file");
    auto* size = elementWithText("size", "2.5");
    size->SetAttribute(String("units"), String("Mo"));
    file->AddChildElement(size);
    file->AddChildElement(new XmlElement("empty"));
    auto* withAttribute = new XmlElement("flag");
    withAttribute->SetAttribute(String("on"), String("1"));
    file->AddChildElement(withAttribute);
    root.AddChildElement(file);
    root.AddChildElement(elementWithText("p", "hi"));

    EXPECT_EQ(documentOf(root), header +
                                    "<content version=\"1\">\r\n"
                                    "  <file>\r\n"
                                    "    <size units=\"Mo\">2.5</size>\r\n"
                                    "    <empty>\r\n"
                                    "    </empty>\r\n"
                                    "    <flag on=\"1\"/>\r\n"
                                    "  </file>\r\n"
                                    "  <p>hi</p>\r\n"
                                    "</content>\r\n");
}

TEST_F(XmlDocumentTest, SmallestDocuments)
{
    XmlElement withAttribute("a");
    withAttribute.SetAttribute(String("x"), String("1"));
    EXPECT_EQ(documentOf(withAttribute), header + "<a x=\"1\"/>\r\n");
    EXPECT_EQ(documentOf(XmlElement("a")), header + "<a>\r\n</a>\r\n");
    EXPECT_EQ(documentOf(XmlElement("a"), "<!DOCTYPE a>"), header + "<!DOCTYPE a>\r\n<a>\r\n</a>\r\n");
    EXPECT_EQ(XmlElement("a").CreateDocument(String(), false, false, String("UTF-8"), 200), "<a>\r\n</a>\r\n");
    EXPECT_EQ(XmlElement("a").CreateDocument(String("<!DOCTYPE a>"), true, true, String("ISO-8859-1"), 200),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?> <!DOCTYPE a> <a>\r\n</a>");
}

TEST_F(XmlDocumentTest, TextNodes)
{
    // Inside an element line ends are encoded; an element after a text node starts unindented.
    XmlElement root("r");
    auto* mixed = new XmlElement("m");
    mixed->AddTextElement(String("one\ntwo"));
    mixed->AddChildElement(elementWithText("b", "x"));
    mixed->AddChildElement(new XmlElement("c"));
    root.AddChildElement(mixed);
    EXPECT_EQ(documentOf(root), header +
                                    "<r>\r\n"
                                    "  <m>one&#xA;two<b>x</b>\r\n"
                                    "    <c>\r\n"
                                    "    </c>\r\n"
                                    "  </m>\r\n"
                                    "</r>\r\n");

    // A text node written as the root keeps its line ends.
    XmlElement textRoot("t");
    textRoot.AddTextElement(String("a\r\nb<"));
    EXPECT_EQ(documentOf(textRoot), header + "<t>a&#xD;&#xA;b&lt;</t>\r\n");
    XmlElement bareText("");
    bareText.SetAttribute(String("text"), String("a\r\nb<"));
    EXPECT_EQ(documentOf(bareText), header + "a\r\nb&lt;\r\n");
}

TEST_F(XmlDocumentTest, AttributesWrapPastTheLineLength)
{
    // Each attribute takes 50 bytes: four make exactly 200 and do not wrap, the sixth starts a
    // new line once five have passed 200, and the count starts again there.
    XmlElement root("r");
    auto* element = new XmlElement("tag");
    const std::string value(43, 'v');
    for (int i = 0; i < 7; ++i)
        element->SetAttribute(String(("at" + std::to_string(i)).c_str()), String(value));
    root.AddChildElement(element);
    const std::string one = " at%=\"" + value + "\"";
    std::string expectedLine = "  <tag";
    for (int i = 0; i < 7; ++i)
    {
        if (i == 5)
            expectedLine += "\r\n" + std::string(2 + 3 + 1, ' ');
        std::string attribute = one;
        attribute[3] = static_cast<char>('0' + i);
        expectedLine += attribute;
    }
    EXPECT_EQ(documentOf(root), header + "<r>\r\n" + expectedLine + "/>\r\n</r>\r\n");

    // On one line nothing wraps.
    EXPECT_EQ(root.CreateDocument(String(), true, false, String("UTF-8"), 200).GetStdString().find("\r\n  "),
              std::string::npos);
}

TEST(XmlDocument, CommentShowsTheCurrentDateWithLetters)
{
    const std::string document = documentOf(XmlElement("a"));
    EXPECT_TRUE(std::regex_search(document, std::regex("^<\\?xml version=\"1\\.0\" encoding=\"UTF-8\" standalone=\"yes\"\\?>"
                                                       "\r\n\r\n<!-- created by libkel v5\\.0\\.2 - "
                                                       "[0-9]{2}/[0-9]{2}/[0-9]{4} - [0-9]{2}h[0-9]{2}m[0-9]{2}s -->\r\n\r\n")))
        << document;
}

//==============================================================================
namespace
{
std::string writeDocumentFile(const XmlElement& root, const std::string& name)
{
    const std::string path = kel_test::TemporaryFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << documentOf(root);
    return path;
}
} // namespace

TEST(XmlDocumentChecked, XmllintReadsBackWhatWasWritten)
{
    ASSERT_TRUE(kel_test::HasProgram("xmllint"));
    const std::string awkward = "Caf\xc3\xa9 \"quoted\" & <tagged> 'single' ^caret `tick` \xe2\x82\xac\xf0\x9f\x8e\xb5";
    const std::string multiline = "line one\nline two\r\nline\tthree";

    XmlElement root("content");
    root.SetAttribute(String("note"), String(awkward));
    root.SetAttribute(String("lines"), String(multiline));
    auto* wide = new XmlElement("wide");
    for (int i = 0; i < 30; ++i)
        wide->SetAttribute(String(("attribute" + std::to_string(i)).c_str()), String(("value number " + std::to_string(i)).c_str()));
    root.AddChildElement(wide);
    auto* mixed = new XmlElement("mixed");
    mixed->AddTextElement(String(awkward));
    mixed->AddChildElement(elementWithText("inner", multiline.c_str()));
    mixed->AddTextElement(String("tail"));
    root.AddChildElement(mixed);
    root.AddChildElement(new XmlElement("empty"));
    auto* deep = new XmlElement("a");
    deep->AddChildElement(elementWithText("b", "deep text"));
    root.AddChildElement(deep);

    const std::string path = writeDocumentFile(root, "checked.xml");
    EXPECT_TRUE(kel_test::XmllintAccepts(path));

    EXPECT_EQ(kel_test::XPath(path, "string(/content/@note)"), awkward);
    // Encoded line ends survive attribute-value normalisation.
    EXPECT_EQ(kel_test::XPath(path, "string(/content/@lines)"), multiline);
    EXPECT_EQ(kel_test::XPath(path, "count(/content/wide/@*)"), "30");
    EXPECT_EQ(kel_test::XPath(path, "string(/content/wide/@attribute29)"), "value number 29");
    EXPECT_EQ(kel_test::XPath(path, "string(/content/mixed/inner)"), multiline);
    EXPECT_EQ(kel_test::XPath(path, "string(/content/mixed/text()[1])"), awkward);
    EXPECT_EQ(kel_test::XPath(path, "string(/content/mixed/text()[2])"), "tail");
    EXPECT_EQ(kel_test::XPath(path, "string(/content/a/b)"), "deep text");
    EXPECT_EQ(kel_test::XPath(path, "count(/content/*)"), "4");
}
