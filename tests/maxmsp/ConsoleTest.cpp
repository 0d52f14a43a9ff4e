/*
 * Checks how texts reach the simulated Max console: how they are cut in lines, which kind and
 * prefix each gets, and on which object they land. The tests post through the maxmsp functions or
 * a kel notifier, then read back what the host recorded with consoleTexts() or GetConsole(). The
 * host keeps its lines until ClearConsole(), so a test that posts several times clears it or
 * counts on the order of the lines. Expected console lines include the blank that closes them.
 */
#include "MaxConsole.h"
#include "MaxExceptions.h"
#include "MaxMspConsole.h"
#include "MaxMspHostFixture.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <new>
#include <stdexcept>

using maxsim::ConsoleKind;
using Notification = kel::MaxConsoleNotifier::Notification;

namespace
{
// Byte i is 'a' + i % 26, so a cut at a wrong position shows as different letters unless it is off
// by a multiple of 26. A count of 0 gives an empty text.
std::string bytes(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

class ConsoleTest : public MaxMspHostFixture
{
};
} // namespace

TEST_F(ConsoleTest, EveryLineEndsWithOneBlankAndLongTextsAreCutIn2000ByteLines)
{
    struct Row
    {
        size_t size;
        std::vector<std::string> lines;
    };
    const std::string text = bytes(4500);
    // Up to 2047 bytes a text stays on one line; from 2048 on it is cut every 2000 bytes. 2048
    // gives 2000 + 48, 4000 gives two full pieces and no empty third, 4500 gives 2000 + 2000 +
    // 500. A piece followed by another ends in " ... " and a piece after another begins with it,
    // so a middle piece has both.
    const std::vector<Row> rows = {
        {0, {" "}},
        {5, {text.substr(0, 5) + " "}},
        {2047, {text.substr(0, 2047) + " "}},
        {2048, {text.substr(0, 2000) + " ... ", " ... " + text.substr(2000, 48) + " "}},
        {4000, {text.substr(0, 2000) + " ... ", " ... " + text.substr(2000, 2000) + " "}},
        {4500,
         {text.substr(0, 2000) + " ... ", " ... " + text.substr(2000, 2000) + " ... ",
          " ... " + text.substr(4000, 500) + " "}},
    };
    for (const Row& row : rows)
    {
        host->ClearConsole();
        maxmsp::Console::postMessage(nullptr, kel::String(text.substr(0, row.size)));
        EXPECT_EQ(consoleTexts(), row.lines) << row.size;
    }
}

TEST_F(ConsoleTest, ChunksAreCutAtBytePositionsAndShortTextsGiveNone)
{
    // The cut alone goes by 2000 bytes, not by the 2048 from which postMessage starts cutting. An
    // empty array does not mean an empty text: 1999 bytes give no chunk either.
    EXPECT_EQ(maxmsp::Console::splitInChunks(kel::String(bytes(1999))).Size(), 0u);
    EXPECT_EQ(maxmsp::Console::splitInChunks(kel::String(bytes(2000))).Size(), 1u);
    // A UTF-8 sequence across byte 2000 is cut where it stands.
    std::string text = bytes(1999) + "\xC3\xA9" + bytes(100);
    // The text has 1999 + 2 + 100 = 2101 bytes: \xC3 is the last byte of the first piece and \xA9
    // the first of the second, so neither half is valid UTF-8 by itself.
    const kel::StringArray chunks = maxmsp::Console::splitInChunks(kel::String(text));
    ASSERT_EQ(chunks.Size(), 2u);
    // Chunks do not have the closing blank yet: " ..." here, " ... " once posted.
    EXPECT_EQ(chunks[0].GetStdString(), text.substr(0, 2000) + " ...");
    EXPECT_EQ(chunks[1].GetStdString(), " ... " + text.substr(2000));
}

TEST_F(ConsoleTest, EachRoadPostsWithItsKindOnTheObjectOrWithoutOne)
{
    t_object* box = makeBox();
    maxmsp::Console::postMessage(box, "m");
    maxmsp::Console::postWarning(box, "w");
    // Posted without an object, hence the empty class name expected of lines[2].
    maxmsp::Console::postError(nullptr, "e");
    maxmsp::Console::postBug(box, "b");
    const std::vector<maxsim::ConsoleLine> lines = host->GetConsole();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, ConsoleKind::post);
    EXPECT_EQ(lines[1].kind, ConsoleKind::warning);
    EXPECT_EQ(lines[2].kind, ConsoleKind::error);
    EXPECT_EQ(lines[3].kind, ConsoleKind::bug);
    EXPECT_EQ(lines[0].className, "maxmsp.unit");
    EXPECT_EQ(lines[2].className, "");
    EXPECT_EQ(lines[3].text, "b ");
}

TEST_F(ConsoleTest, NotificationsGetThePrefixOfTheirKind)
{
    struct Row
    {
        Notification kind;
        std::string text;
        ConsoleKind line;
        std::string posted;
    };
    // Messages and bugs pass unchanged. A warning gets its prefix when it begins with "when
    // processing", in that exact case. An error gets "error occurred " before such a beginning and
    // "error occurred: " before other texts; a leading blank is enough to miss the first form. The
    // exact text "unknown error occurred" stays as it is, but with a full stop added it is
    // prefixed like the rest.
    const std::vector<Row> rows = {
        {Notification::message, "when processing x", ConsoleKind::post, "when processing x "},
        {Notification::warning, "when processing \"/a\"", ConsoleKind::warning,
         "warning occurred when processing \"/a\" "},
        {Notification::warning, "low level", ConsoleKind::warning, "low level "},
        {Notification::warning, "When processing x", ConsoleKind::warning, "When processing x "},
        {Notification::error, "when processing \"/a\". Reason: no", ConsoleKind::error,
         "error occurred when processing \"/a\". Reason: no "},
        {Notification::error, "file missing", ConsoleKind::error, "error occurred: file missing "},
        {Notification::error, " when processing x", ConsoleKind::error, "error occurred:  when processing x "},
        {Notification::error, "unknown error occurred", ConsoleKind::error, "unknown error occurred "},
        {Notification::error, "unknown error occurred.", ConsoleKind::error, "error occurred: unknown error occurred. "},
        {Notification::bug, "when processing x", ConsoleKind::bug, "when processing x "},
    };
    t_object* box = makeBox();
    for (const Row& row : rows)
    {
        host->ClearConsole();
        maxmsp::PostNotification(box, row.kind, kel::String(row.text));
        const std::vector<maxsim::ConsoleLine> lines = host->GetConsole();
        // Stops the test at the first bad row, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << row.text;
        EXPECT_EQ(lines[0].kind, row.line) << row.text;
        EXPECT_EQ(lines[0].text, row.posted);
    }
    host->ClearConsole();
    // A value that matches no kind posts nothing; it does not fall back on a plain message.
    maxmsp::PostNotification(box, static_cast<Notification>(4), "never");
    EXPECT_TRUE(host->GetConsole().empty());
}

TEST_F(ConsoleTest, TheConsoleListenerPostsOnItsObjectAndLeavesItsNotifierWhenDestroyed)
{
    t_object* box = makeBox();
    kel::MaxConsoleNotifier notifier;
    // Made by hand rather than on the stack, so that it can be destroyed while the notifier lives
    // on and its list can be looked at afterwards.
    auto* listener = new maxmsp::MaxMspConsole<t_object, kel::MaxConsoleNotifier>(box, &notifier);
    notifier.AddMaxConsoleListener(listener);
    notifier.SendError("broken");
    delete listener;
    EXPECT_TRUE(notifier.GetMaxConsoleListeners().IsEmpty());
    // A listener left in the list would be called here after its deletion. The single line
    // expected below is "broken".
    notifier.SendError("after");
    const std::vector<maxsim::ConsoleLine> lines = host->GetConsole();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].className, "maxmsp.unit");
    EXPECT_EQ(lines[0].text, "error occurred: broken ");
}

TEST_F(ConsoleTest, ThrownExceptionsArePostedAsErrors)
{
    t_object* box = makeBox();
    // PostThrownException receives no exception: it works on the one being handled, so it has to
    // be called inside a catch block. A count such as "(0 lines)" is returned when there is not
    // exactly one error line, which makes a failed comparison readable.
    const auto post = [&](auto raise) {
        host->ClearConsole();
        try
        {
            raise();
        }
        catch (...)
        {
            maxmsp::PostThrownException(box);
        }
        const std::vector<std::string> lines = consoleTexts(ConsoleKind::error);
        return lines.size() == 1 ? lines[0] : std::string("(") + std::to_string(lines.size()) + " lines)";
    };
    EXPECT_EQ(post([] { KEL_THROW(kel::String("bad thing"), "MaxMspTest", 1); }), "bad thing ");
    // Even an ExceptionalWarning arrives as an error, as post() reads lines of that kind alone.
    EXPECT_EQ(post([] { throw kel::exceptions::ExceptionalWarning("careful", KEL_LOCATION("MaxMspTest", 2)); }),
              "careful ");
    EXPECT_EQ(post([] { throw std::bad_alloc(); }), "out of memory : std::bad_alloc ");
    // The text "standard" is not shown: a runtime_error is reported just like the thrown int
    // below, unlike bad_alloc.
    EXPECT_EQ(post([] { throw std::runtime_error("standard"); }), "unknown exception ");
    EXPECT_EQ(post([] { throw 3; }), "unknown exception ");

    host->ClearConsole();
    // Starts non-null, so the null expected below can only come from the handler.
    t_object* result = box;
    try
    {
        throw std::bad_alloc();
    }
    catch (...)
    {
        result = maxmsp::return_nullptr_if_exception(box);
    }
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(consoleTexts(ConsoleKind::error), std::vector<std::string>{"out of memory : std::bad_alloc "});
}

TEST_F(ConsoleTest, ErrorMessagesEndWithTheAtoms)
{
    t_object* box = makeBox();
    t_atom atoms[3];
    atom_setlong(&atoms[0], 3);
    atom_setfloat(&atoms[1], 0.5);
    atom_setsym(&atoms[2], gensym("x"));
    maxmsp::post_error_message(box, 3, atoms, "invalid message: /dump");
    maxmsp::post_error_message(box, 0, nullptr, "invalid message: /preset/load");
    // A blank separates the text from the atoms and stays when there are none: with the closing
    // blank, "/preset/load" is followed by two.
    EXPECT_EQ(consoleTexts(ConsoleKind::error),
              (std::vector<std::string>{"invalid message: /dump 3 0.5 x ", "invalid message: /preset/load  "}));
}

TEST(MaxErrToString, NamesTheFiveCodes)
{
    EXPECT_EQ(maxmsp::MaxErrToString(-4), "MAX_ERR_OUT_OF_MEM");
    EXPECT_EQ(maxmsp::MaxErrToString(-3), "MAX_ERR_DUPLICATE");
    EXPECT_EQ(maxmsp::MaxErrToString(-2), "MAX_ERR_INVALID_PTR");
    EXPECT_EQ(maxmsp::MaxErrToString(-1), "MAX_ERR_GENERIC");
    EXPECT_EQ(maxmsp::MaxErrToString(0), "MAX_ERR_NONE");
    // The neighbours of the range -4 to 0 get the fallback text.
    EXPECT_EQ(maxmsp::MaxErrToString(-5), "unknown MAX_ERR");
    EXPECT_EQ(maxmsp::MaxErrToString(1), "unknown MAX_ERR");
}
