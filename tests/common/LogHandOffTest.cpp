// The log's bound for one message (ConsoleLog::MessageLines) and the hand-off of lines from a
// thread that must not write them (LogHandOff): what is written, in which order, what is left
// out and said to be, and that handing over neither allocates nor locks.

#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "common/KelLocation.h"
#include "common/KelLogHandOff.h"

#include "AllocationCount.h"
#include "LockCalls.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kel::ConsoleLog;
using kel::LogHandOff;
using kel::String;

namespace
{
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/** A line of about that many bytes, numbered. */
std::string numbered(int number, size_t bytes)
{
    std::string line = "line " + std::to_string(number) + " ";
    return line + std::string(bytes > line.size() ? bytes - line.size() : 0, 'x');
}

void raiseRefused(int number)
{
    try
    {
        KEL_THROW(String("refused ") << String(number), "Unit", 7);
    }
    catch (const kel::Exception&)
    {
    }
}
} // namespace

TEST(ConsoleLogMessageLines, OneMessageWritesItsFirstThousandLinesThenSaysHowManyWereLeftOut)
{
    const struct
    {
        int raised;
        const char* leftOutLine; ///< "" when none
    } rows[] = {
        {1, ""},
        {999, ""},
        {1000, ""},
        {1001, "1 more log line for one message was left out (at most 1000 are written)"},
        {2500, "1500 more log lines for one message were left out (at most 1000 are written)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.raised);
        const std::vector<std::string> lines = linesOf(kel_test::LogOf([&] {
            const ConsoleLog::MessageLines message;
            for (int i = 1; i <= row.raised; ++i)
                raiseRefused(i);
        }));
        const size_t written = std::min(row.raised, 1000);
        ASSERT_EQ(lines.size(), written + (*row.leftOutLine != 0 ? 1 : 0));
        EXPECT_EQ(lines.front(), "Exception occurred in [Unit:7] : refused 1");
        EXPECT_EQ(lines[written - 1], "Exception occurred in [Unit:7] : refused " + std::to_string(written));
        if (*row.leftOutLine != 0)
        {
            EXPECT_EQ(lines.back(), row.leftOutLine);
        }
    }

    // Outside a message nothing is bounded; a message within another counts anew and gives the
    // outer one back its counts.
    EXPECT_EQ(linesOf(kel_test::LogOf([] {
                  for (int i = 0; i < 1500; ++i)
                      raiseRefused(i);
              })).size(),
              1500u);
    const std::vector<std::string> nested = linesOf(kel_test::LogOf([] {
        const ConsoleLog::MessageLines outer;
        for (int i = 0; i < 600; ++i)
            raiseRefused(i);
        {
            const ConsoleLog::MessageLines inner;
            for (int i = 0; i < 1200; ++i)
                raiseRefused(i);
        }
        for (int i = 0; i < 600; ++i)
            raiseRefused(i);
    }));
    ASSERT_EQ(nested.size(), 600u + 1001u + 400u + 1u);
    EXPECT_EQ(nested[1600], "200 more log lines for one message were left out (at most 1000 are written)");
    EXPECT_EQ(nested.back(), "200 more log lines for one message were left out (at most 1000 are written)");
}

TEST(LogHandOff, AThreadHandingOverWritesNothingAllocatesNothingAndTakesNoLock)
{
    // Lines made beforehand, so that only the hand-off is counted.
    std::vector<String> made;
    for (int i = 0; i < 1200; ++i)
        made.push_back(String(numbered(i, 60 + i % 50)));
    LogHandOff handOff;
    long allocations = -1;
    long locks = -1;
    const std::string onTheThread = kel_test::LogOf([&] {
        std::thread handing([&] {
            const long a = kel_test::AllocationsOfThisThread();
            const long l = kel_test::LocksOfThisThread();
            {
                const LogHandOff::Scope scope(handOff);
                const ConsoleLog::MessageLines message;
                for (const String& line : made)
                    ConsoleLog::Print(line);
            }
            allocations = kel_test::AllocationsOfThisThread() - a;
            locks = kel_test::LocksOfThisThread() - l;
        });
        handing.join();
    });
    EXPECT_EQ(onTheThread, "");
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_TRUE(handOff.HasLines());

    const std::vector<std::string> lines = linesOf(kel_test::LogOf([&] { handOff.Write(); }));
    ASSERT_EQ(lines.size(), 1001u);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(lines[i], made[i].GetStdString());
    EXPECT_EQ(lines.back(), "200 more log lines for one message were left out (at most 1000 are written)");
    EXPECT_FALSE(handOff.HasLines());
    EXPECT_EQ(kel_test::LogOf([&] { handOff.Write(); }), "");
}

TEST(LogHandOff, LinesWithoutRoomAreCountedAndTheRoomIsUsedAgainOnceWritten)
{
    LogHandOff handOff;
    const auto handOver = [&](int count, size_t bytes, bool inMessage, int first = 0) {
        const LogHandOff::Scope scope(handOff);
        std::optional<ConsoleLog::MessageLines> message;
        if (inMessage)
            message.emplace();
        for (int i = 0; i < count; ++i)
            ConsoleLog::Print(String(numbered(first + i, bytes)));
    };

    // Lines of 300 bytes: the room takes some hundreds of one message; the others are told in
    // its "left out" line. A second message and lines outside any find no room at all: their
    // count is told by one line of the next Write.
    handOver(900, 300, true);
    handOver(50, 300, true);
    handOver(7, 300, false);
    std::vector<std::string> lines = linesOf(kel_test::LogOf([&] { handOff.Write(); }));
    size_t fitted = 0;
    while (fitted < lines.size() && lines[fitted] == numbered(static_cast<int>(fitted), 300))
        ++fitted;
    EXPECT_GT(fitted, 300u);
    EXPECT_LT(fitted, 900u);
    ASSERT_GE(lines.size(), fitted + 2);
    EXPECT_EQ(lines[fitted], std::to_string(900 - fitted) + " more log lines for one message were left out (no room "
                                                            "to hand them over)");
    // The second message's line where the room kept for it was left; the rest counted apart.
    long told = 0;
    for (size_t i = fitted + 1; i < lines.size(); ++i)
        told += std::stol(lines[i]);
    EXPECT_EQ(told, 57);
    EXPECT_NE(lines.back().find(" more log lines were left out (no room to hand them over)"), std::string::npos);

    // Room is kept for a message's "left out" line: lines that would fill the room exactly (512
    // records of 256 bytes) leave the last of them out, and the line is handed over after them.
    {
        LogHandOff exact;
        {
            const LogHandOff::Scope scope(exact);
            const ConsoleLog::MessageLines message;
            for (int i = 0; i < 600; ++i)
                ConsoleLog::Print(String(numbered(i, 248)));
        }
        const std::vector<std::string> told = linesOf(kel_test::LogOf([&] { exact.Write(); }));
        ASSERT_EQ(told.size(), 512u);
        EXPECT_EQ(told[510], numbered(510, 248));
        EXPECT_EQ(told.back(), "89 more log lines for one message were left out (no room to hand them over)");
    }

    // Written, the room takes lines again, across its end, whatever their sizes; a line longer
    // than a record's bound is cut.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const size_t bytes = 17 + static_cast<size_t>(round) * 331 % 2900;
        handOver(40, bytes, round % 2 == 0, round * 100);
        lines = linesOf(kel_test::LogOf([&] { handOff.Write(); }));
        ASSERT_EQ(lines.size(), 40u);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(lines[static_cast<size_t>(i)], numbered(round * 100 + i, bytes));
    }
    handOver(1, 10000, false, 5);
    EXPECT_EQ(kel_test::LogOf([&] { handOff.Write(); }), numbered(5, 10000).substr(0, 4096) + " ...\n");
}

namespace
{
/** A hand-off whose next record begins at the offset (a multiple of 8), with nothing to write. */
void moveTo(LogHandOff& handOff, size_t offset)
{
    if (offset == 0)
        return;
    {
        const LogHandOff::Scope scope(handOff);
        ConsoleLog::Print(String(std::string(offset - 8, 'o')));
    }
    kel_test::LogOf([&] { handOff.Write(); });
}

/** The line of a message: the first of lead bytes, the others of that many bytes. */
std::string messageLine(int number, size_t lead, size_t bytes)
{
    return number == 0 ? std::string(lead, 'l') : numbered(number, bytes);
}

/** The lines a message of count lines hands over (messageLine), as written. */
std::vector<std::string> messageThrough(LogHandOff& handOff, int count, size_t lead, size_t bytes)
{
    {
        const LogHandOff::Scope scope(handOff);
        const ConsoleLog::MessageLines message;
        for (int i = 0; i < count; ++i)
            ConsoleLog::Print(String(messageLine(i, lead, bytes)));
    }
    return linesOf(kel_test::LogOf([&] { handOff.Write(); }));
}

/** Checks that lines are the message's first lines in order, then its "left out" line telling
    the others (for want of room), and nothing after it. */
void expectLeftOutInPlace(const std::vector<std::string>& lines, int count, size_t lead, size_t bytes)
{
    ASSERT_FALSE(lines.empty());
    const size_t written = lines.size() - 1;
    for (size_t i = 0; i < written; ++i)
        ASSERT_EQ(lines[i], messageLine(static_cast<int>(i), lead, bytes)) << i;
    const size_t leftOut = static_cast<size_t>(count) - written;
    EXPECT_EQ(lines.back(), std::to_string(leftOut) + (leftOut == 1 ? " more log line for one message was left out"
                                                                    : " more log lines for one message were left out")
                                + " (no room to hand them over)");
}
} // namespace

TEST(LogHandOff, TheLeftOutLineOfAMessageAlwaysFitsInItsPlace)
{
    // A message whose lines fill the room up to 8 bytes before its end with exactly 16 bytes
    // free: the room kept for the "left out" line needs the skip to the room's start as well,
    // so the last of those lines is left out and the line follows the lines written.
    const size_t room = LogHandOff::roomBytes;
    {
        LogHandOff handOff;
        moveTo(handOff, 8);
        // 511 records of 256 bytes and one of 240 end 8 bytes before the room's end.
        std::vector<std::string> lines;
        {
            const LogHandOff::Scope scope(handOff);
            const ConsoleLog::MessageLines message;
            for (int i = 0; i < 511; ++i)
                ConsoleLog::Print(String(numbered(i, 248)));
            ConsoleLog::Print(String(numbered(511, 232)));
            ConsoleLog::Print(String(numbered(512, 248)));
        }
        ASSERT_EQ(8 + 511 * 256 + 240, room - 8);
        lines = linesOf(kel_test::LogOf([&] { handOff.Write(); }));
        EXPECT_EQ(lines.size(), 512u);
        EXPECT_EQ(lines[510], numbered(510, 248));
        EXPECT_EQ(lines.back(), "2 more log lines for one message were left out (no room to hand them over)");
    }

    // Lines left out for want of room, then by the bound on lines: the line gives the bound.
    {
        LogHandOff handOff;
        std::string written;
        {
            const LogHandOff::Scope scope(handOff);
            const ConsoleLog::MessageLines message;
            for (int i = 0; i < 600; ++i)
                ConsoleLog::Print(String(numbered(i, 300)));
            std::thread([&] { written = kel_test::LogOf([&] { handOff.Write(); }); }).join();
            for (int i = 600; i < 1700; ++i)
                ConsoleLog::Print(String(numbered(i, 30)));
        }
        const size_t before = linesOf(written).size();
        const std::vector<std::string> lines = linesOf(kel_test::LogOf([&] { handOff.Write(); }));
        ASSERT_EQ(before + lines.size(), 1001u);
        EXPECT_EQ(lines.back(), "700 more log lines for one message were left out (at most 1000 are written)");
    }

    // Every offset at which a message's last line can end near the room's end (a first line of
    // every length up to a record moves the others), with the room read up to 8 and 16 bytes
    // past its start, for lines of several sizes.
    const struct
    {
        size_t start;
        size_t bytes;
    } grid[] = {{8, 136}, {8, 248}, {16, 248}, {8, 1000}};
    for (const auto& cell : grid)
    {
        const size_t record = 8 + (cell.bytes + 7) / 8 * 8;
        const int count = static_cast<int>(room / record) + 3;
        for (size_t lead = 0; lead < record; lead += 8)
        {
            SCOPED_TRACE(std::to_string(cell.bytes) + " bytes from " + std::to_string(cell.start) + ", first line "
                         + std::to_string(lead));
            LogHandOff handOff;
            moveTo(handOff, cell.start);
            expectLeftOutInPlace(messageThrough(handOff, count, lead, cell.bytes), count, lead, cell.bytes);
        }
    }
}

TEST(LogHandOff, AThreadHandingOverAndAThreadWritingKeepEveryLineInOrder)
{
    // The audio thread hands over while the main thread writes: every line arrives whole and in
    // order, or is counted as left out.
    LogHandOff handOff;
    constexpr int numLines = 20000;
    std::atomic<bool> done{false};
    std::string written;
    const std::string all = kel_test::LogOf([&] {
        std::thread writer([&] {
            while (!done.load())
                handOff.Write();
            handOff.Write();
        });
        std::thread handing([&] {
            const LogHandOff::Scope scope(handOff);
            for (int i = 0; i < numLines; ++i)
            {
                ConsoleLog::Print(String(numbered(i, 20 + static_cast<size_t>(i) * 7919 % 1500)));
                // Blocks come apart in time: the writer catches up now and then, the room wraps.
                if (i % 32 == 31)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        handing.join();
        done = true;
        writer.join();
    });
    const std::vector<std::string> lines = linesOf(all);
    ASSERT_FALSE(lines.empty());
    int next = 0;
    long leftOut = 0;
    long handedOver = 0;
    for (const std::string& line : lines)
    {
        const size_t more = line.find(" more log line");
        if (more != std::string::npos)
        {
            leftOut += std::stol(line.substr(0, more));
            continue;
        }
        ++handedOver;
        const int number = std::stoi(line.substr(5));
        ASSERT_GE(number, next) << "out of order";
        ASSERT_EQ(line, numbered(number, 20 + static_cast<size_t>(number) * 7919 % 1500));
        next = number + 1;
    }
    EXPECT_EQ(handedOver + leftOut, numLines);
    EXPECT_GT(handedOver, 0);
}

TEST(LogHandOff, WhatIsHandedOverIsWrittenWhenItIsDestroyedOrTheProcessExits)
{
    const std::string destroyed = kel_test::LogOf([] {
        LogHandOff handOff;
        const LogHandOff::Scope scope(handOff);
        ConsoleLog::Print(String("handed over, then destroyed"));
    });
    EXPECT_EQ(destroyed, "handed over, then destroyed\n");

    // A hand-off still alive when the process exits normally (in a process of its own: the
    // test's other threads stay out of it).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ConsoleLog::type = 1;
            auto* kept = new LogHandOff();
            {
                const LogHandOff::Scope scope(*kept);
                const ConsoleLog::MessageLines message;
                for (int i = 0; i < 1001; ++i)
                    ConsoleLog::Print(String("handed over before exit"));
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "handed over before exit\n.*handed over before exit\n1 more log line for one message was left out");
}
