// "assist", "/info", "/post/version", "/exportref" and "/dump" on the probe object and on the
// test object loaded as a module.

#include "MaxBaseClass.h"
#include "ProbeObject.h"
#include "TestSupport.h"
#include "measurements/VornOstrelVersion.h"
#include "measurements/VornTervalionVersion.h"
#include "measurements/VornVorn5MaxMspVersion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using maxsim::Atom;
using maxsim::ConsoleKind;

namespace
{
// Adds nothing of its own: host, makeProbe, consoleTexts and outlets are all inherited.
class Reporting : public ProbeHostFixture
{
};

// The expected lines come from the product version classes instead of literals, so a new version
// number needs no change here. They are built during static initialization, so GetVersionAsString
// must work before main runs.
const std::string vorn5Version = Vorn::Vorn5MaxMspVersion::GetVersionAsString().GetStdString();
const std::string tervalionVersion = Vorn::TervalionVersion::GetVersionAsString().GetStdString();
const std::string ostrelVersion = Vorn::OstrelVersion::GetVersionAsString().GetStdString();

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool startsWithVersion(const std::string& line)
{
    // With a start position of 0, rfind can match only at index 0, which makes this a prefix test.
    return line.rfind("version ", 0) == 0;
}
} // namespace

TEST_F(Reporting, AssistDescribesTheCordsBoundedToMaxsBuffer)
{
    t_object* box = makeProbe();
    // The second argument is 1 for an inlet and 2 for an outlet. The index counts from 0 while the
    // text counts from 1, so outlet index 1 reads "output #2".
    EXPECT_EQ(host->Assist(box, 1, 0), "input #1");
    EXPECT_EQ(host->Assist(box, 2, 1), "output #2");
    // Kind 3 is neither inlet nor outlet, and the text has to stay empty.
    EXPECT_EQ(host->Assist(box, 3, 0), "");
    // 511 characters plus the terminating zero make 512 bytes; a longer text has to be cut there.
    EXPECT_EQ(host->Assist(box, 1, 5), std::string(511, 'x'));

    t_object* mc = makeProbe("@mc 1");
    // In mc mode the outlet text gives a channel count instead of a cord number.
    EXPECT_EQ(host->Assist(mc, 2, 0), "output (2 channels)");
}

TEST_F(Reporting, InfoPostsEachNonEmptyLine)
{
    t_object* box = makeProbe();
    // The sequence number is taken after the box is made, so anything posted during its creation
    // stays out of the comparison.
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/info");
    EXPECT_EQ(consoleTexts(before), (std::vector<std::string>{"probe line 1", "probe line 2"}));
    for (const maxsim::ConsoleLine& line : host->GetConsole(before))
        EXPECT_EQ(line.className, "maxmsp.probe~");
}

TEST_F(Reporting, VersionLineFollowsTheClassName)
{
    t_object* box = makeProbe();
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/post/version");
    // The console text ends in a space that is not part of the version line, hence the added " ".
    EXPECT_EQ(consoleTexts(ConsoleKind::post, before), (std::vector<std::string>{vorn5Version + " "}));

    // The three lines differ, and each names its product's version.
    EXPECT_TRUE(startsWithVersion(vorn5Version)) << vorn5Version;
    // The table below proves something only while the three lines are distinct: if two were equal,
    // a class mapped to the wrong product would still pass.
    EXPECT_NE(vorn5Version, tervalionVersion);
    EXPECT_NE(vorn5Version, ostrelVersion);
    EXPECT_NE(tervalionVersion, ostrelVersion);
    // Three rows start with "vorn5.adm" yet expect three different products, so a lookup that
    // stops at that common beginning fails. The line member is a reference, which is valid because
    // the strings live at namespace scope.
    const struct
    {
        const char* className;
        const std::string& line;
    } rows[] = {{"vorn5.tervalion.strip~", tervalionVersion},
                {"vorn5.adm.tervalion~", tervalionVersion},
                {"vorn5.adm.render~", ostrelVersion},
                {"vorn5.adm~", vorn5Version},
                {"vorn5.vavozuzov.ovize~", vorn5Version}};
    for (const auto& row : rows)
        EXPECT_EQ(maxmsp::MaxBaseClass::GetVersionLine(row.className).GetStdString(), row.line) << row.className;
}

TEST_F(Reporting, ExportrefWritesThePagesIntoTheHomeFolder)
{
    // Checked before the working directory is changed, so a missing tool ends the test with
    // nothing to restore.
    ASSERT_TRUE(kel_test::HasProgram("xmllint"));
    const std::string home = kel_test::TemporaryFolder();
    // The process works from a subfolder while the command runs. Pages written relative to the
    // current directory would land in "elsewhere" and be missed by the checks on the home folder.
    const std::string elsewhere = home + "/elsewhere";
    mkdir(elsewhere.c_str(), 0777);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);

    t_object* box = makeProbe();
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/exportref");
    // The working directory belongs to the whole process, so it is put back before the checks; an
    // ASSERT that ends the test early then cannot leave later tests in the temporary folder.
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_TRUE(consoleTexts(before).empty());

    // The LaTeX file name spells the tilde as "_tilda", while the other two pages keep the
    // character.
    EXPECT_FALSE(kel_test::ReadFileBytes(home + "/maxmsp.probe_tilda.tex").empty());
    EXPECT_FALSE(kel_test::ReadFileBytes(home + "/maxmsp.probe~.md").empty());
    const std::string maxref = home + "/maxmsp.probe~.maxref.xml";
    // Starts at -1 so that a run which never reports a status fails the ASSERT. The XPath queries
    // need a well-formed page, so the test ends here if xmllint rejects it.
    int status = -1;
    kel_test::RunProgram({"xmllint", "--noout", maxref}, &status, {}, true);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(kel_test::XPath(maxref, "string(/c74object/digest)"), "probe digest");
    EXPECT_EQ(kel_test::XPath(maxref, "string(/c74object/description/o)"), "maxmsp.probe~");
    // The attributes sorted, with their table texts.
    EXPECT_EQ(kel_test::XPath(maxref, "count(//attributelist/attribute)"), "2");
    // XPath positions start at 1. "mc" in first place, with two attributes in all, leaves
    // "parameter_enable" as the second.
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attributelist/attribute[1]/@name)"), "mc");
    EXPECT_EQ(kel_test::XPath(maxref, "string(//attribute[@name='parameter_enable']/digest)"),
              "compatibility with snapshots");
    // The processor's own messages first, then the "/dsp" ones and the common ones.
    EXPECT_EQ(kel_test::XPath(maxref, "string(//methodlist/method[1]/@name)"), "/probe/gain");
    EXPECT_EQ(kel_test::XPath(maxref, "string(//methodlist/method[1]/arglist/arg/@type)"), "number");
    // A count of 1 catches both a missing method and one listed twice.
    EXPECT_EQ(kel_test::XPath(maxref, "count(//method[@name='/dsp/mute'])"), "1");
    EXPECT_EQ(kel_test::XPath(maxref, "count(//method[@name='/post/version'])"), "1");
    EXPECT_EQ(kel_test::XPath(maxref, "string(//seealsolist/seealso[2]/@name)"), "maxmsp.unit");
}

TEST_F(Reporting, ExportrefPostsThePagesItCouldNotWrite)
{
    // A home folder that does not exist: the text pages cannot be opened, the maxref writer
    // makes the folder. The box first: starting the GUI side may make folders in the home.
    t_object* box = makeProbe();
    // Only the parent folder is created; "/gone" is left for the maxref writer to make.
    const std::string home = kel_test::TemporaryFolder() + "/gone";
    kel_test::ScopedEnvironment homeVariable("HOME", home.c_str());
    uint64_t before = host->GetSequence();
    host->SendText(box, "/exportref");
    // Equality with the full list also fixes the order, LaTeX before Markdown, and shows that the
    // maxref page raised no error.
    EXPECT_EQ(consoleTexts(ConsoleKind::error, before),
              (std::vector<std::string>{"couldn't write the reference page \"" + home + "/maxmsp.probe_tilda.tex\" ",
                                        "couldn't write the reference page \"" + home + "/maxmsp.probe~.md\" "}));
    EXPECT_FALSE(kel_test::ReadFileBytes(home + "/maxmsp.probe~.maxref.xml").empty());

    // A folder where the LaTeX page goes: the overwrite guard's error, and no other page.
    const std::string blocked = kel_test::TemporaryFolder() + "/blocked";
    mkdir(blocked.c_str(), 0777);
    mkdir((blocked + "/maxmsp.probe_tilda.tex").c_str(), 0777);
    // This second override of HOME lies inside the first one's scope. Locals are destroyed in
    // reverse order, so the two are undone from the inner to the outer.
    kel_test::ScopedEnvironment blockedHome("HOME", blocked.c_str());
    before = host->GetSequence();
    host->SendText(box, "/exportref");
    EXPECT_EQ(consoleTexts(ConsoleKind::error, before),
              (std::vector<std::string>{"\"" + blocked + "/maxmsp.probe_tilda.tex\" is a folder "}));
    EXPECT_TRUE(kel_test::ReadFileBytes(blocked + "/maxmsp.probe~.md").empty());
}

TEST_F(Reporting, DumpSendsTheWholeStateOrThePartUnderThePrefixes)
{
    t_object* box = makeProbe();
    uint64_t before = host->GetSequence();
    host->SendText(box, "/dump");
    std::vector<maxsim::OutletMessage> sent = host->GetOutletMessages(box, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].hasPacket);
    const std::string whole = sent[0].ToText();
    // Only the start is compared, since further messages such as "/dsp/mute" follow the probe's
    // own.
    EXPECT_EQ(whole.rfind("FullPacket\n  /probe/gain 0.5\n  /probe/count 3\n  /probe/on true\n", 0), 0u) << whole;
    // The newlines on both sides make this match a whole line, not part of a longer address or
    // value.
    EXPECT_TRUE(contains(whole, "\n  /dsp/mute false\n")) << whole;

    // One message under the prefix: it goes out plain.
    before = host->GetSequence();
    host->SendText(box, "/dump /probe/count");
    EXPECT_EQ(outlets(box, before), (std::vector<std::string>{"/probe/count 3"}));

    before = host->GetSequence();
    host->SendText(box, "/dump /probe/gain /probe/name");
    sent = host->GetOutletMessages(box, before);
    ASSERT_EQ(sent.size(), 1u);
    // Two matches go out as a packet again, in the order asked, and the exact comparison excludes
    // all other messages. The escaped literal stands for two backslashes between a and b in the
    // printed text.
    EXPECT_EQ(sent[0].ToText(), "FullPacket\n  /probe/gain 0.5\n  /probe/name \"a\\\\b\"");
}

TEST_F(Reporting, DumpStopsAtTheFirstWrongAtomAndDumpsNothing)
{
    t_object* box = makeProbe();
    // A symbol without a leading '/' is quoted alone, while a number makes the error repeat the
    // whole message. In the third row the valid "/probe/gain" must not be sent before 2.5 is
    // rejected; in the fourth, the check ends at "x" and the later 1 is not reported.
    const struct
    {
        std::vector<Atom> atoms;
        std::string error;
    } rows[] = {
        {{Atom::Symbol("probe")}, "prefix must start with '/' : \"probe\" "},
        {{Atom::Long(3)}, "invalid message: /dump 3 "},
        {{Atom::Symbol("/probe/gain"), Atom::Float(2.5)}, "invalid message: /dump /probe/gain 2.5 "},
        {{Atom::Symbol("/probe/gain"), Atom::Symbol("x"), Atom::Long(1)}, "prefix must start with '/' : \"x\" "},
    };
    for (const auto& row : rows)
    {
        const uint64_t before = host->GetSequence();
        // Send passes typed atoms directly, so the number rows hold real Long and Float atoms
        // whatever a text parser would make of them.
        host->Send(box, "/dump", row.atoms);
        EXPECT_EQ(consoleTexts(ConsoleKind::error, before), (std::vector<std::string>{row.error}));
        EXPECT_TRUE(outlets(box, before).empty()) << row.error;
    }
}

TEST(ReportingCommandLine, VersionInsideLiveSaysSo)
{
    for (const bool live : {false, true})
    {
        // The simulator runs as a program of its own, so this test needs no fixture and reads the
        // posts from the program's output.
        std::vector<std::string> arguments{MAXSDK_MAXSIM, "--dsp-off", "--audio-limit", "0", "--quiet"};
        if (live)
            arguments.push_back("--live");
        for (const char* argument : {MAXMSP_TEST_MODULE, "maxmsp.test~", "/post/version", "/info"})
            arguments.push_back(argument);
        const std::string output = kel_test::RunProgram(arguments, nullptr, {}, true);
        // The Live remark comes between the version and the usual trailing space. Including the
        // newline in the expected text makes the plain case fail if the remark appears there.
        const std::string expected =
            "post: maxmsp.test~: " + vorn5Version + (live ? " (running in Ableton Live) \n" : " \n");
        EXPECT_TRUE(contains(output, expected)) << output;
        // The test object's processor has no information lines.
        EXPECT_EQ(output.find("post: maxmsp.test~: ", output.find(expected) + expected.size()), std::string::npos)
            << output;
    }
}
