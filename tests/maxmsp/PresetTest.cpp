// "/preset/export" and "/preset/load" on the probe object: deferred, with scripted dialogs and
// the stand-in's search path.

#include "MaxPresets.h"
#include "ProbeObject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

using maxsim::Atom;
using maxsim::ConsoleKind;

namespace
{
constexpr t_fourcc textType = 0x54455854; // 'TEXT'

// Sends the preset messages to a probe box and compares console lines, files and processor fields.
// Bare names and "~" resolve to the folder held in home.
class Preset : public ProbeHostFixture
{
protected:
    /** Sends the message and runs what it deferred; returns the console texts it made. */
    std::vector<std::string> run(t_object* box, const std::string& selector, const std::vector<Atom>& atoms)
    {
        // Runs whatever is still pending, such as work left from making the box, so that the count
        // below concerns this message only.
        host->PumpDeferred();
        const uint64_t before = host->GetSequence();
        host->Send(box, selector, atoms);
        // The message must do its work from one deferred call, not while it is being sent. This
        // holds for messages with wrong arguments too, since those tests also go through here.
        EXPECT_EQ(host->GetNumDeferred(), 1u);
        host->PumpDeferred();
        return consoleTexts(before);
    }

    const std::string home = kel_test::TemporaryFolder();
};

bool startsWith(const std::string& text, const std::string& start)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // never scanned. It serves the "file loaded" lines, which are compared only up to "(in ".
    return text.rfind(start, 0) == 0;
}
} // namespace

// Of these forms only the absolute path stays as it is. "~" is replaced by the home folder, and a
// relative name is put below it with its subfolder kept.
TEST_F(Preset, PrependPathIfNeeded)
{
    EXPECT_EQ(maxmsp::PrependPathIfNeeded("/a/b.txt").GetStdString(), "/a/b.txt");
    EXPECT_EQ(maxmsp::PrependPathIfNeeded("~/b.txt").GetStdString(), home + "/b.txt");
    EXPECT_EQ(maxmsp::PrependPathIfNeeded("b.txt").GetStdString(), home + "/b.txt");
    EXPECT_EQ(maxmsp::PrependPathIfNeeded("sub/b.txt").GetStdString(), home + "/sub/b.txt");
}

TEST_F(Preset, ExportWritesTheStateWhereTheNameSays)
{
    t_object* box = makeProbe();
    const std::string absolute = home + "/absolute";
    mkdir(absolute.c_str(), 0777);
    // Each row pairs the name given in the message with the full path where the file must appear.
    const struct
    {
        std::string name;
        std::string path;
    } rows[] = {{"bare.txt", home + "/bare.txt"},
                {absolute + "/exact.txt", absolute + "/exact.txt"},
                {"~/tilde.txt", home + "/tilde.txt"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(run(box, "/preset/export", {Atom::Symbol(row.name)}),
                  (std::vector<std::string>{"file saved: \"" + row.path + "\" "}));
        const std::string text = kel_test::ReadFileBytes(row.path);
        // The newline in front makes the match begin at the start of a line, and the two lines
        // must be adjacent and in state order.
        EXPECT_NE(text.find("\n/probe/gain 0.5\n/probe/count 3\n"), std::string::npos) << row.path << ": " << text;
    }

    // The second symbol ends the lines.
    run(box, "/preset/export", {Atom::Symbol("bars.txt"), Atom::Symbol("|")});
    // The symbol is put before the newline and does not replace it: "/probe/gain 0.5" becomes
    // "/probe/gain 0.5|" on a line of its own.
    EXPECT_NE(kel_test::ReadFileBytes(home + "/bars.txt").find("\n/probe/gain 0.5|\n/probe/count 3|\n"), std::string::npos);
}

TEST_F(Preset, ExportWithoutANameAsksWithTheSaveDialog)
{
    t_object* box = makeProbe();
    // The answer has to be scripted beforehand, because the dialog opens while run is emptying the
    // deferred queue.
    host->ScriptDialog(home + "/chosen.txt");
    EXPECT_EQ(run(box, "/preset/export", {}), (std::vector<std::string>{"file saved: \"" + home + "/chosen.txt\" "}));
    const std::vector<maxsim::DialogRequest> requests = host->GetDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    // The file name that the dialog proposes to the user.
    EXPECT_EQ(requests[0].defaultName, "file.txt");
    EXPECT_EQ(requests[0].types, (std::vector<t_fourcc>{textType}));
    EXPECT_FALSE(kel_test::ReadFileBytes(home + "/chosen.txt").empty());

    // Cancelled: nothing happens.
    host->ScriptDialog("");
    EXPECT_TRUE(run(box, "/preset/export", {}).empty());
}

TEST_F(Preset, LoadFindsTheFileOnTheSearchPathWithTheTextExtension)
{
    const std::string folder = home + "/presets";
    mkdir(folder.c_str(), 0777);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything loads it.
    std::ofstream(folder + "/mine.txt") << "/probe/count 12\n/probe/name \"loaded\"\n";
    host->AddSearchPath(folder);

    t_object* box = makeProbe();
    // The name has no extension, so "mine" has to be completed to "mine.txt" before it is found in
    // the added folder.
    const std::vector<std::string> lines = run(box, "/preset/load", {Atom::Symbol("mine")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "file loaded: \"" + folder + "/mine.txt\" (in ")) << lines[0];
    EXPECT_EQ(ProbeOf(box).count, 12);
    EXPECT_EQ(ProbeOf(box).name.GetStdString(), "loaded");

    // A name with its extension, found in the home folder.
    std::ofstream(home + "/home.osc.txt") << "/probe/count 13\n";
    // The home folder was not given to AddSearchPath, yet a file in it is found.
    run(box, "/preset/load", {Atom::Symbol("home.osc.txt")});
    EXPECT_EQ(ProbeOf(box).count, 13);
}

TEST_F(Preset, LoadWithoutANameAsksWithTheOpenDialog)
{
    std::ofstream(home + "/picked.txt") << "/probe/count 21\n";
    t_object* box = makeProbe();
    host->ScriptDialog(home + "/picked.txt");
    run(box, "/preset/load", {});
    EXPECT_EQ(ProbeOf(box).count, 21);
    // Read before the second dialog below, so the list holds the first request only.
    const std::vector<maxsim::DialogRequest> requests = host->GetDialogRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].types, (std::vector<t_fourcc>{textType}));

    host->ScriptDialog("");
    // An empty answer stands for a cancelled dialog: the load ends without a console line.
    EXPECT_TRUE(run(box, "/preset/load", {}).empty());
}

/** A name without extension is exported with ".txt" in the home folder: that name is posted,
    and loading by the same bare name finds it. */
TEST_F(Preset, BareNameExportedThenLoadedByTheSameName)
{
    t_object* box = makeProbe();
    EXPECT_EQ(run(box, "/preset/export", {Atom::Symbol("x")}),
              (std::vector<std::string>{"file saved: \"" + home + "/x.txt\" "}));
    // Set directly on the processor, so that the 3 found after loading can only have come from the
    // file.
    ProbeOf(box).count = 99;
    const std::vector<std::string> lines = run(box, "/preset/load", {Atom::Symbol("x")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0], "file loaded: \"" + home + "/x.txt\" (in ")) << lines[0];
    EXPECT_EQ(ProbeOf(box).count, 3);
    // A name with an extension is not looked for with another one.
    EXPECT_EQ(run(box, "/preset/load", {Atom::Symbol("x.osc")}),
              (std::vector<std::string>{"Couldn't locate file: \"x.osc\" "}));
}

/** A name without extension in every form (bare, '~', absolute) is exported with ".txt", and
    loading by the same name finds that file; a missing absolute name is not located. */
TEST_F(Preset, ExportedNameIsLoadedByTheSameNameInEveryForm)
{
    t_object* box = makeProbe();
    const std::string absolute = home + "/absolute";
    mkdir(absolute.c_str(), 0777);
    const struct
    {
        std::string name;
        std::string written;
    } rows[] = {{"bare", home + "/bare.txt"}, {"~/tilde", home + "/tilde.txt"}, {absolute + "/abs", absolute + "/abs.txt"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(run(box, "/preset/export", {Atom::Symbol(row.name)}),
                  (std::vector<std::string>{"file saved: \"" + row.written + "\" "}));
        // Changed again in each round; otherwise a load that did nothing would pass from the
        // second row on.
        ProbeOf(box).count = 99;
        const std::vector<std::string> lines = run(box, "/preset/load", {Atom::Symbol(row.name)});
        ASSERT_EQ(lines.size(), 1u) << row.name;
        EXPECT_TRUE(startsWith(lines[0], "file loaded: \"" + row.written + "\" (in ")) << lines[0];
        EXPECT_EQ(ProbeOf(box).count, 3) << row.name;
    }
    EXPECT_EQ(run(box, "/preset/load", {Atom::Symbol(absolute + "/missing")}),
              (std::vector<std::string>{"Couldn't locate file: \"" + absolute + "/missing\" "}));
}

TEST_F(Preset, ExportThenLoadRestoresTheState)
{
    t_object* box = makeProbe();
    run(box, "/preset/export", {Atom::Symbol("round.txt")});
    ProbeOf(box).count = 99;
    // Both fields are changed after the export, a number and a text, so each must be restored from
    // the file.
    ProbeOf(box).name = "changed";
    run(box, "/preset/load", {Atom::Symbol("round.txt")});
    EXPECT_EQ(ProbeOf(box).count, 3);
    // The name holds one backslash, which has to survive being written as text and parsed again.
    EXPECT_EQ(ProbeOf(box).name.GetStdString(), "a\\b");
}

TEST_F(Preset, WhileAudioRunsTheLoadedStateIsHandledOnTheAudioThread)
{
    std::ofstream(home + "/queued.txt") << "/probe/count 31\n";
    t_object* box = makeProbe();
    host->StartDsp(44100.0, 64);
    // Read on the main thread, announced on the audio thread once its messages have run.
    EXPECT_TRUE(run(box, "/preset/load", {Atom::Symbol("queued.txt")}).empty());
    // The file has been read by now, but its messages are only queued, so the count is still the
    // default.
    EXPECT_EQ(ProbeOf(box).count, 3);
    // Taken after run, so the line found below was printed during the audio block.
    const uint64_t before = host->GetSequence();
    host->RunBlocks(1);
    EXPECT_EQ(ProbeOf(box).count, 31);
    const std::vector<maxsim::ConsoleLine> lines = host->GetConsole(before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(startsWith(lines[0].text, "file loaded: \"" + home + "/queued.txt\" (in ")) << lines[0].text;
    EXPECT_EQ(lines[0].thread, maxsim::ThreadRole::audio);
    host->StopDsp();
}

TEST_F(Preset, WrongArgumentsAndMissingFilesAreReported)
{
    t_object* box = makeProbe();
    // The first five rows have arguments of the wrong kind or number, and the error repeats the
    // message as it was received. The last two are well formed but name no file.
    const struct
    {
        const char* selector;
        std::vector<Atom> atoms;
        std::string error;
    } rows[] = {
        {"/preset/export", {Atom::Long(3)}, "invalid message: /preset/export 3 "},
        {"/preset/export", {Atom::Symbol("a.txt"), Atom::Long(1)}, "invalid message: /preset/export a.txt 1 "},
        {"/preset/export", {Atom::Symbol("a"), Atom::Symbol("b"), Atom::Symbol("c")},
         "invalid message: /preset/export a b c "},
        {"/preset/load", {Atom::Long(3)}, "invalid message: /preset/load 3 "},
        {"/preset/load", {Atom::Symbol("a"), Atom::Symbol("b")}, "invalid message: /preset/load a b "},
        {"/preset/load", {Atom::Symbol("none")}, "Couldn't locate file: \"none\" "},
        {"/preset/load", {Atom::Symbol("missing")}, "Couldn't locate file: \"missing\" "},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run(box, row.selector, row.atoms), (std::vector<std::string>{row.error})) << row.error;

    // A file that cannot be read: its error, and nothing loaded.
    std::ofstream(home + "/broken.osc") << "not a packet";
    const std::vector<std::string> lines = run(box, "/preset/load", {Atom::Symbol("broken.osc")});
    ASSERT_EQ(lines.size(), 1u);
    // The wording of the error is left open: there must be one line, it must be an error, and the
    // count must keep its default.
    EXPECT_EQ(host->GetConsole().back().kind, ConsoleKind::error);
    EXPECT_EQ(ProbeOf(box).count, 3);
}
