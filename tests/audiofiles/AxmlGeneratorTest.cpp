/*
 * Checks how OSC messages, each an address and a value, become an XML description of an audio
 * file. Messages go into a generator one by one or as a bundle, or a bundle is converted directly;
 * address parts turn into nested elements, and a last part "units" into an attribute of its
 * parent. Small cases are compared as exact text. The large default descriptions are written to a
 * temporary folder and queried with XPath through the xmllint program. The last test holds the
 * built-in help example against the default entries, so the two must be changed together.
 */
#include "audiofiles/KelAxmlGenerator.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelDate.h"
#include "utils/KelSystemInfos.h"
#include "xml/KelXmlElement.h"

#include "TestSupport.h"
#include "XmlLint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using kel::AxmlGenerator;
using kel::OscBundle;
using kel::OscMessage;
using kel::String;

namespace
{
// A plain function beside the template below: for a string literal both match equally well and the
// non-template wins, so that texts are added as String and not as a bare pointer.
OscMessage messageOf(const char* address, const char* text)
{
    OscMessage message{kel::OscAddressPattern(address)};
    message.Add(String(text));
    return message;
}

// Takes the values that are not text, such as 2.5f or 21000, and adds them with their own type,
// which decides the argument's type tag.
template <typename Value>
OscMessage messageOf(const char* address, Value value)
{
    OscMessage message{kel::OscAddressPattern(address)};
    message.Add(value);
    return message;
}

/** The document without its first four lines (declaration and dated comment). */
std::string treeOf(const String& document)
{
    std::string text = document.GetStdString();
    size_t at = 0;
    // Lines are counted by CRLF, the line end of the document proper; the single line feeds of the
    // help text do not count. Dropping the dated comment makes two documents comparable although
    // they were made at different seconds.
    for (int line = 0; line < 4 && at != std::string::npos; ++line)
        at = text.find("\r\n", at) + 2;
    return text.substr(at);
}

// Binary mode keeps the CRLF line ends as they are. The temporary stream is closed at the end of
// its statement, so the file is complete when the path is handed to xmllint.
std::string writeDocument(const String& document, const std::string& name)
{
    const std::string path = kel_test::TemporaryFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << document.GetStdString();
    return path;
}


// Keeps the bundle's order and any duplicates, so comparing the result checks the order as well.
// Each element must be a message, since GetMessage is dereferenced unchecked.
std::vector<std::string> addressesOf(const OscBundle& bundle)
{
    std::vector<std::string> addresses;
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
        addresses.push_back(bundle[i].GetMessage()->GetPattern().GetText().GetStdString());
    return addresses;
}

/** The single string argument of the message at the address. */
std::string valueAt(const OscBundle& bundle, const std::string& address)
{
    // The first match wins. The text form of a string argument carries quotes, which are taken
    // off; a number comes out as its digits, so the bit depth reads "64".
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        const OscMessage& message = *bundle[i].GetMessage();
        if (message.GetPattern().GetText().GetStdString() == address)
            return message.StringRepresentationWithoutPattern().Unquoted().GetStdString();
    }
    // Differs from an empty value, so that a missing entry is not taken for one that is there with
    // no text, as /type is.
    return "<missing>";
}
} // namespace

//==============================================================================
TEST(AxmlGenerator, PrefixesAreStrippedAndAddressesReplaced)
{
    AxmlGenerator generator;
    const kel::MessageFlag flag;
    // Leading /axml and /content parts are cut however often and in whatever order they come: this
    // one is stored as /file/size, and /content/axml/content/origin/host/name as
    // /origin/host/name.
    EXPECT_TRUE(generator.ProcessMessage(messageOf("/axml/content/file/size", 2.5f), flag));
    EXPECT_TRUE(generator.ProcessMessage(messageOf("/axml/file/size/units", "Mo"), flag));
    EXPECT_TRUE(generator.ProcessMessage(messageOf("/content/axml/content/origin/host/name", "first"), flag));
    EXPECT_TRUE(generator.ProcessMessage(messageOf("/origin/host/name", "second"), flag));
    // Only whole leading parts count as prefixes, so "contents" further down the address stays.
    EXPECT_TRUE(generator.ProcessMessage(messageOf("/file/contents", "x"), flag));

    const OscBundle state = generator.GetStateAsOscBundle();
    // Five messages leave four entries, because the second host name has the same address as the
    // first once the prefixes are gone.
    EXPECT_EQ(addressesOf(state),
              (std::vector<std::string>{"/file/size", "/file/size/units", "/origin/host/name", "/file/contents"}));
    EXPECT_EQ(valueAt(state, "/origin/host/name"), "second");

    // Elements are grouped by parent: contents was sent last but joins the file element that is
    // already there, and so comes before origin.
    EXPECT_EQ(treeOf(generator.CreateAxml(false)), "<content>\r\n"
                                                   "  <file>\r\n"
                                                   "    <size units=\"Mo\">2.5</size>\r\n"
                                                   "    <contents>x</contents>\r\n"
                                                   "  </file>\r\n"
                                                   "  <origin>\r\n"
                                                   "    <host>\r\n"
                                                   "      <name>second</name>\r\n"
                                                   "    </host>\r\n"
                                                   "  </origin>\r\n"
                                                   "</content>\r\n");
}

TEST(AxmlGenerator, ConvertingTextsAndUnits)
{
    OscBundle bundle;
    // The units arrive before the value they belong to. They already create the volume element,
    // which is why volume comes before name in the result, and the later value fills in its text.
    bundle.Add(messageOf("/venue/volume/units", "m3"));
    bundle.Add(messageOf("/venue/name", "Hall"));
    bundle.Add(messageOf("/venue/volume", 21000));
    // A backslash followed by the letter n, two characters, ends up as the same line feed as the
    // real one in the next message.
    bundle.Add(messageOf("/notes", "a\\nb"));
    bundle.Add(messageOf("/lines", "one\ntwo"));
    bundle.Add(messageOf("/quote", "say \"hi\""));
    bundle.Add(messageOf("/venue/name", "Northbank Hall"));
    bundle.Add(messageOf("/venue/volume/units", "cubic metres"));
    bundle.Add(messageOf("/empty", ""));

    // The caller owns the element that convert returns. The bundle goes in directly, with its
    // repeated addresses, so convert itself has to let the later name and units replace the
    // earlier ones.
    const std::unique_ptr<kel::XmlElement> root(AxmlGenerator::convert(bundle, String("root")));
    // Each double quote becomes a space, which leaves two spaces before "hi" and one after it. An
    // empty text still gives an opening and a closing tag.
    EXPECT_EQ(root->CreateDocument(String(), false, false, String("UTF-8"), 200),
              "<root>\r\n"
              "  <venue>\r\n"
              "    <volume units=\"cubic metres\">21000</volume>\r\n"
              "    <name>Northbank Hall</name>\r\n"
              "  </venue>\r\n"
              "  <notes>a&#xA;b</notes>\r\n"
              "  <lines>one&#xA;two</lines>\r\n"
              "  <quote>say  hi </quote>\r\n"
              "  <empty></empty>\r\n"
              "</root>\r\n");
}

TEST(AxmlGenerator, DefaultBundles)
{
    const OscBundle impulse = AxmlGenerator::GetDefaultBundle(AxmlGenerator::ImpulseResponse);
    const OscBundle recording = AxmlGenerator::GetDefaultBundle(AxmlGenerator::Recording);
    // The recording has 124 - 83 = 41 entries fewer, those of the sweep and the analysis. An entry
    // added to the defaults changes these counts and may shift the fixed places checked below.
    ASSERT_EQ(impulse.GetNumElements(), 124u);
    ASSERT_EQ(recording.GetNumElements(), 83u);

    // The recording's entries are the impulse response's without the sweep and the analysis.
    std::vector<std::string> withoutSweepAndAnalysis;
    // rfind with position 0 can match only at the start, so it serves as a test for a prefix.
    for (const std::string& address : addressesOf(impulse))
        if (address.rfind("/origin/sweep/", 0) != 0 && address.rfind("/analysis/", 0) != 0)
            withoutSweepAndAnalysis.push_back(address);
    EXPECT_EQ(addressesOf(recording), withoutSweepAndAnalysis);

    const std::vector<std::string> addresses = addressesOf(impulse);
    EXPECT_EQ(std::vector<std::string>(addresses.begin(), addresses.begin() + 3),
              (std::vector<std::string>{"/type", "/abstract/digest", "/abstract/category"}));
    // Places 62 and 63 are neighbours: here the driver's entries give way to the sweep's.
    EXPECT_EQ(addresses[62], "/origin/driver/description");
    EXPECT_EQ(addresses[63], "/origin/sweep/samplerate");
    EXPECT_EQ(addresses[87], "/origin/receiver/model");
    EXPECT_EQ(addresses[97], "/analysis/tool/name");
    EXPECT_EQ(addresses.back(), "/format/description");

    EXPECT_EQ(valueAt(impulse, "/type"), "");
    EXPECT_EQ(valueAt(impulse, "/abstract/digest"), "impulse response");
    EXPECT_EQ(valueAt(recording, "/abstract/digest"), "recording");
    EXPECT_EQ(valueAt(impulse, "/file/version"), "1.0");
    EXPECT_EQ(valueAt(impulse, "/file/size/units"), "Mo");
    EXPECT_EQ(valueAt(impulse, "/origin/sweep/fadeout/type"), "linear");
    EXPECT_EQ(valueAt(impulse, "/analysis/rt60/values/units"), "seconds");
    EXPECT_EQ(valueAt(impulse, "/denoising/tool/arch"), "x64");
    // The time of creation cannot be known beforehand, so only its form is checked.
    EXPECT_TRUE(std::regex_match(valueAt(impulse, "/file/created"),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    // Only the first ten characters, the date, are compared, as the time moves on between the two
    // calls.
    EXPECT_EQ(valueAt(impulse, "/origin/session/date").substr(0, 10),
              kel::Date::GetCurrentDate().ToISO8601().GetStdString().substr(0, 10));

    using kel::SystemInfos;
    EXPECT_EQ(valueAt(impulse, "/origin/session/contributors"), SystemInfos::GetFullUserName().GetStdString());
    EXPECT_EQ(valueAt(impulse, "/origin/venue/location"), SystemInfos::GetCurrentTimeZone().GetStdString());
    EXPECT_EQ(valueAt(impulse, "/origin/venue/country"), SystemInfos::GetCurrentTimeZone().GetStdString());
    EXPECT_EQ(valueAt(impulse, "/origin/host/name"), SystemInfos::GetHostName().GetStdString());
    EXPECT_EQ(valueAt(impulse, "/origin/host/os"), SystemInfos::GetOperatingSystemName().GetStdString());
    EXPECT_EQ(valueAt(impulse, "/origin/host/user"), (SystemInfos::GetLogonName() << " ("
                                                      << SystemInfos::GetFullUserName() << ")").GetStdString());

    // Every default is a string but the bit depth, the integer 64.
    for (unsigned long i = 0; i < impulse.GetNumElements(); ++i)
    {
        const OscMessage& message = *impulse[i].GetMessage();
        // Must hold before GetArgument(0) is used in this round of the loop.
        ASSERT_EQ(message.GetNumArguments(), 1u);
        const bool isBitDepth = message.GetPattern().GetText() == "/origin/tool/bitdepth";
        EXPECT_EQ(message.GetArgument(0).GetTypeTag(), isBitDepth ? 'i' : 's') << message.ToString();
    }
    EXPECT_EQ(valueAt(impulse, "/origin/tool/bitdepth"), "64");
}

TEST(AxmlGenerator, DocumentsOfTheDefaultsAreWellFormed)
{
    // Without the program the test fails at once and is not skipped.
    ASSERT_TRUE(kel_test::HasProgram("xmllint"));
    AxmlGenerator generator;
    generator.processBundle(AxmlGenerator::GetDefaultBundle(AxmlGenerator::ImpulseResponse), kel::MessageFlag());
    generator.ProcessMessage(messageOf("/owner/license", AxmlGenerator::GetDefaultLicense().GetChars()),
                             kel::MessageFlag());

    const String plain = generator.CreateAxml(false);
    EXPECT_THAT(plain.GetStdString(), testing::EndsWith("\r\n</content>\r\n"));
    const std::string plainPath = writeDocument(plain, "defaults.xml");
    EXPECT_TRUE(kel_test::XmllintAccepts(plainPath));

    // One element per address, units as attributes.
    EXPECT_EQ(kel_test::XPath(plainPath, "count(/content/*)"), "8");
    // Counts the elements without child elements. It is below the 124 addresses because units
    // become attributes and are not counted here.
    EXPECT_EQ(kel_test::XPath(plainPath, "count(//*[not(*)])"), "105");
    EXPECT_EQ(kel_test::XPath(plainPath, "string(/content/file/size/@units)"), "Mo");
    EXPECT_EQ(kel_test::XPath(plainPath, "string(/content/origin/sweep/bandwidth/end/@units)"), "Hz");
    EXPECT_EQ(kel_test::XPath(plainPath, "string(/content/origin/tool/bitdepth)"), "64");
    EXPECT_EQ(kel_test::XPath(plainPath, "string(/content/abstract/digest)"), "impulse response");
    // Reading the licence back through the parser shows that escaping has not changed its text.
    EXPECT_EQ(kel_test::XPath(plainPath, "string(/content/owner/license)"), AxmlGenerator::GetDefaultLicense().GetStdString());

    // The example follows the document as a comment, its lines ended by line feeds.
    // (The dated comment may have moved on by a second.)
    const String withHelp = generator.CreateAxml(true);
    const std::string tree = treeOf(plain);
    // Must hold before the next line cuts the tree off by its length; otherwise the rest would not
    // be the help alone.
    ASSERT_EQ(treeOf(withHelp).rfind(tree, 0), 0u);
    const std::string help = treeOf(withHelp).substr(tree.size());
    EXPECT_THAT(help, testing::StartsWith("\n\n<!-- ============================================================================== -->\n"
                                          "<!-- Description of an impulse response file or an audio recording -->\n"));
    EXPECT_THAT(help, testing::EndsWith("</content>\n-->\n\n\n"));
    EXPECT_EQ(help.find('\r'), std::string::npos);
    // XML forbids two hyphens in a row inside a comment, so help text that gained them would be
    // rejected here.
    EXPECT_TRUE(kel_test::XmllintAccepts(writeDocument(withHelp, "defaults-with-help.xml")));
}

TEST(AxmlGenerator, TheExampleIsADocumentOfItsOwn)
{
    // Taken out of its comment and without its explanations, the example parses and shows
    // every element of the default description.
    String help;
    AxmlGenerator::appendHelp(help);
    const std::string text = help.GetStdString();
    // The first <content> and the first </content> bound the example, so the explanations around
    // and inside it must not spell out these tags.
    const size_t begin = text.find("<content>");
    const size_t end = text.find("</content>") + std::string("</content>").size();
    ASSERT_NE(begin, std::string::npos);
    std::string example;
    // Drops the lines whose first character after the spaces is '#'. Blank lines are kept, and
    // testing for them first keeps the index valid.
    for (const std::string& line : kel_test::SplitLines(text.substr(begin, end - begin)))
        if (line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] != '#')
            example += line + "\n";
    const std::string path = kel_test::TemporaryFolder() + "/example.xml";
    std::ofstream(path, std::ios::binary) << example;
    ASSERT_TRUE(kel_test::XmllintAccepts(path));

    const OscBundle defaults = AxmlGenerator::GetDefaultBundle(AxmlGenerator::ImpulseResponse);
    for (const std::string& address : addressesOf(defaults))
    {
        // "/units" has 6 characters. /file/size/units is looked up as /content/file/size/@units,
        // and /file/size as the element /content/file/size. The count must be exactly 1, so an
        // element shown twice fails as well.
        const bool isUnits = address.size() > 6 && address.compare(address.size() - 6, 6, "/units") == 0;
        const std::string element = "/content" + (isUnits ? address.substr(0, address.size() - 6) : address);
        EXPECT_EQ(kel_test::XPath(path, "count(" + element + (isUnits ? "/@units" : "") + ")"), "1") << address;
    }
    EXPECT_EQ(kel_test::XPath(path, "string(/content/origin/venue/volume/@units)"), "m3");
    // The loop looks for no attribute other than units, so the checksum's type is checked on its
    // own.
    EXPECT_EQ(kel_test::XPath(path, "count(/content/file/checksum/@type)"), "1");
    EXPECT_EQ(kel_test::XPath(path, "count(/content/format/hoa/encoding/regularization)"), "1");
}
