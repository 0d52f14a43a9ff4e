/*
 * Checks the text that exceptions and ConsoleLog produce, byte for byte. Constructing an Exception
 * writes its log line, so most tests build one inside kel_test::LogOf and compare what was
 * captured, or use LogOf to catch the line while they check what(). The ConsoleLog tests call
 * Print directly and capture the standard streams instead. ConsoleLog::type, which selects the
 * destination, is shared by all tests, so a test that changes it has to put it back.
 */
#include "common/KelAnsiCode.h"
#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include "TestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

using kel::ConsoleLog;
using kel::Exception;
using kel::SourceLineInfo;
using kel::String;

TEST(SourceLineInfo, KeepsTheFileNameOrTheFreeText)
{
    // A path is reduced to its last component, extension included.
    EXPECT_EQ(SourceLineInfo("/a/b/KelString.cpp", 747).GetFile().GetStdString(), "KelString.cpp");
    EXPECT_EQ(KEL_LOCATION("KelString", 747).ToString().GetStdString(), "[KelString:747]");
    EXPECT_EQ(SourceLineInfo(String("main()")).ToString().GetStdString(), "\"main()\"");
    // Free text has no line number, so the line reads 0 and ToString gives the text in quotes
    // instead of brackets.
    EXPECT_EQ(SourceLineInfo(String("main()")).GetLine(), 0u);
}

TEST(ExceptionLog, LineFormatsByLocationAndLength)
{
    struct Row
    {
        SourceLineInfo location;
        std::string message;
        std::string expected;
    };
    const std::string m200(200, 'x');
    const std::string m201(201, 'x');
    // The message length decides the layout: 200 characters stay behind the colon, 201 start on a
    // line of their own. Far longer ones are cut, so 100000 bytes give 3000 and a note of the full
    // size. An empty location drops the whole "in ..." part, even when a line number such as 12
    // was given.
    const Row rows[] = {
        {KEL_LOCATION("KelString", 747), "bad", "Exception occurred in [KelString:747] : bad\n"},
        {KEL_LOCATION("Unit", 1), m200, "Exception occurred in [Unit:1] : " + m200 + "\n"},
        {KEL_LOCATION("Unit", 1), m201, "Exception occurred in [Unit:1] : \n" + m201 + "\n"},
        {SourceLineInfo(String("caller()")), "oom", "Exception occurred in \"caller()\" : oom\n"},
        {SourceLineInfo(String("")), "oom", "Exception occurred: oom\n"},
        {SourceLineInfo("", 12), "oom", "Exception occurred: oom\n"},
        // A line stays a few console lines, its control bytes shown.
        {KEL_LOCATION("Unit", 1), "a\tb\x1b[2J", "Exception occurred in [Unit:1] : a\\x09b\\x1b[2J\n"},
        {KEL_LOCATION("Unit", 1), std::string(100000, 'y'),
         "Exception occurred in [Unit:1] : \n" + std::string(3000, 'y') + " ... (100000 bytes)\n"},
    };
    for (const auto& row : rows)
    {
        // The exception is never thrown: constructing it is enough to log.
        const auto out = kel_test::LogOf([&] { Exception e(String(row.message.c_str()), row.location, true, false); });
        EXPECT_EQ(out, row.expected);
    }

    // With the third argument false the location is left out of the line, although one was given.
    const auto noLocation =
        kel_test::LogOf([] { Exception e(String("m"), KEL_LOCATION("Unit", 3), false, false); });
    EXPECT_EQ(noLocation, "Exception occurred: m\n");
}

TEST(ExceptionLog, LogsOncePerConstructionNotPerCopy)
{
    const auto out = kel_test::LogOf([] {
        try
        {
            try
            {
                KEL_THROW(String("first"), "KelFileReader", 10);
            }
            catch (const Exception& e)
            {
                Exception copy(e); // copies do not log
                // Wrapping is a new construction, unlike the copy above, so it logs a second line
                // with the new location and the old message.
                throw Exception(copy, KEL_LOCATION("KelFile", 20), true, false);
            }
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ(e.what(), "first");
        }
        try
        {
            try
            {
                KEL_THROW(String("again"), "Unit", 1);
            }
            catch (...)
            {
                throw; // a bare rethrow does not log
            }
        }
        catch (const Exception&)
        {
        }
    });
    // Three lines for three constructions: the first throw, its wrapping and the second throw. The
    // copy and the bare rethrow add none.
    EXPECT_EQ(out, "Exception occurred in [KelFileReader:10] : first\n"
                   "Exception occurred in [KelFile:20] : first\n"
                   "Exception occurred in [Unit:1] : again\n");
}

TEST(ExceptionLog, StandardExceptionTextBecomesTheMessage)
{
    kel_test::LogOf([] {
        const std::runtime_error error("boom");
        const Exception e(error, KEL_LOCATION("Unit", 2), true, false);
        EXPECT_STREQ(e.what(), "boom");
    });
}

TEST(ExceptionSubclasses, BuildTheirMessagesWithQuotedPaths)
{
    using namespace kel::exceptions;
    // LogOf serves here to catch the log lines these constructions write; its result is dropped.
    kel_test::LogOf([] {
        EXPECT_STREQ(Unknown(KEL_LOCATION("U", 1)).what(), "Unknown exception");
        EXPECT_STREQ(NoSuchFile(String("/a b"), KEL_LOCATION("U", 1)).what(), "Could not find file \"/a b\"");
        EXPECT_STREQ(UnsupportedFile(String("/x.wav"), KEL_LOCATION("U", 1)).what(),
                     "Could not open file \"/x.wav\". Unsupported format?");
        EXPECT_STREQ(ErrorWritingFile(String("/x"), KEL_LOCATION("U", 1)).what(), "Error writing file \"/x\"");
        EXPECT_STREQ(ErrorReadingFile(String("/x"), KEL_LOCATION("U", 1)).what(), "Error reading file \"/x\"");
        // A path that already has quotes around it must not get a second pair.
        EXPECT_STREQ(NoSuchFile(String("\"/q\""), KEL_LOCATION("U", 1)).what(), "Could not find file \"/q\"");
        EXPECT_STREQ(ExceptionalWarning(String("careful"), KEL_LOCATION("U", 1)).what(), "careful");
        // Paths are outside input: control bytes shown, at most 1,000 bytes quoted.
        EXPECT_STREQ(NoSuchFile(String("/a\nb"), KEL_LOCATION("U", 1)).what(), "Could not find file \"/a\\x0ab\"");
        // The path is 5001 bytes, the slash and 5000 letters. The quoted 1000 are the slash and
        // 999 letters, followed by the dots and the full size.
        EXPECT_EQ(std::string(UnsupportedFile(String("/" + std::string(5000, 'p')), KEL_LOCATION("U", 1)).what()),
                  "Could not open file \"/" + std::string(999, 'p') + " ...\" (5001 bytes). Unsupported format?");
    });

    // Each is raised as its own type.
    EXPECT_THROW(throw NoSuchFile(String("/x"), KEL_LOCATION("U", 1)), NoSuchFile);
    // EXPECT_THROW checks the type alone; catching by hand also shows that the text survives the
    // throw.
    try
    {
        throw ExceptionalWarning(String("w"), KEL_LOCATION("U", 1));
    }
    catch (const ExceptionalWarning& w)
    {
        EXPECT_STREQ(w.what(), "w");
    }
}

TEST(ConsoleLogSystemLog, SendsTheTextLiterallyUnderTheKelIdentifier)
{
    // LOG_PERROR copies every system-log entry to standard error.
    ASSERT_EQ(ConsoleLog::type, 0);
    testing::internal::CaptureStderr();
    // The percent signs must reach the log as they are. Used as a format string, this text would
    // make the logger read arguments that were never passed.
    ConsoleLog::Print(String("100% sure %s %d\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kel[" + std::to_string(getpid()) + "]: 100% sure %s %d\n");
}

TEST(ConsoleLogDestinations, ReformatOnStandardErrorAndSilenceOthers)
{
    // Saved and put back at the end, because the system-log test requires type 0. The checks
    // between are EXPECT, not ASSERT, so a failing one cannot skip the restoring line.
    const int32_t saved = ConsoleLog::type;

    ConsoleLog::type = 1;
    testing::internal::CaptureStderr();
    ConsoleLog::Print(String("Exception occurred in [Unit:5] :   message here\n"));
    ConsoleLog::Print(String("plain"));
    ConsoleLog::Print(String("Exception occurred in [Unit:5] without its end"));
    ConsoleLog::Print(String(" Exception occurred in [Unit:5] : indented"));
    std::string err = testing::internal::GetCapturedStderr();
    // Type 1 recognises the prefix when it opens the text and ends in "] :". It is then printed in
    // red on its own line, and the spaces before the message are dropped. The last two texts miss
    // one condition each, the end or the start, and pass unchanged. A newline is added where the
    // text has none, and not doubled where it has one.
    EXPECT_EQ(err, "\x1b[31mException occurred in [Unit:5] :\x1b[0m\nmessage here\nplain\n"
                   "Exception occurred in [Unit:5] without its end\n Exception occurred in [Unit:5] : indented\n");

    // With 7 as the type, neither standard stream may receive anything.
    ConsoleLog::type = 7;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ConsoleLog::Print(String("nothing"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ConsoleLog::type = saved;
}

TEST(AnsiCode, WrapsInRed)
{
    const auto plain = kel::AnsiCode::InRed(String("x"), false).GetStdString();
    EXPECT_EQ(plain, "\x1b[31mx\x1b[0m");
    // Five bytes switch to red, one is the text and four reset, which makes 10.
    EXPECT_EQ(plain.size(), 10u);
    // The second argument adds bold after the red; the single reset at the end clears both.
    EXPECT_EQ(kel::AnsiCode::InRed(String("x"), true).GetStdString(), "\x1b[31m\x1b[1mx\x1b[0m");
}
