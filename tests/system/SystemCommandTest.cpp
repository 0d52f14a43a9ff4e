/*
 * Checks what SystemCommand::Execute gives back: the command's standard output, or "ERROR" when it
 * cannot be started. Expected texts come from literals or from RunProgram and RunPython, which run
 * the same work by another path.
 */
#include "utils/KelSystemCommand.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using kel::String;
using kel::SystemCommand;

TEST(SystemCommand, ReturnsTheWholeOutput)
{
    EXPECT_EQ(SystemCommand::Execute(String("printf 'a\\nb'")).GetStdString(), "a\nb");
    EXPECT_EQ(SystemCommand::Execute(String("true")).GetStdString(), "");
    // Neither the standard error nor the exit status of 3 shows in the result.
    EXPECT_EQ(SystemCommand::Execute(String("echo out; echo err >&2; exit 3")).GetStdString(), "out\n");

    // Lines longer than one read chunk arrive whole.
    const std::string expected = kel_test::RunPython("import sys; sys.stdout.write('x' * 10000 + '\\n' + 'y' * 5000)");
    // The C++ literal leaves two backslashes, the shell's double quotes make them one, and python
    // reads a line feed: 15001 bytes in all.
    EXPECT_EQ(SystemCommand::Execute(String("python3 -c \"import sys; sys.stdout.write('x' * 10000 + '\\\\n' + 'y' * 5000)\""))
                  .GetStdString(),
              expected);
}

TEST(SystemCommand, ACommandThatCannotStartGivesError)
{
    // Without a free descriptor no pipe can be made.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Only the soft limit goes down, so it can be raised again without privileges.
    lowered.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);

    const String result = SystemCommand::Execute(String("echo hello"));

    // Descriptors and limit come back before the checks, which need them for the second command.
    for (int fd : taken)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(result.GetStdString(), "ERROR");
    EXPECT_EQ(SystemCommand::Execute(String("echo hello")).GetStdString(), "hello\n");
}

TEST(SystemCommand, ConcurrentCommandsEachGetTheirOwnOutput)
{
    const int numThreads = 6;
    std::vector<std::string> expected(numThreads);
    std::vector<std::string> results(numThreads);
    // The ranges overlap but differ (0 to 2000, 1000 to 3000), so swapped or mixed outputs show.
    for (int t = 0; t < numThreads; ++t)
        expected[t] = kel_test::RunProgram({"seq", std::to_string(t * 1000), std::to_string(t * 1000 + 2000)});

    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
            {
                const String out = SystemCommand::Execute(String("seq ") << String(t * 1000) << " "
                                                                         << String(t * 1000 + 2000));
                // Later rounds store only a wrong output, so a good round cannot hide a bad one.
                // Each thread writes its own element, which needs no lock.
                if (round == 0 || out.GetStdString() != expected[t])
                    results[t] = out.GetStdString();
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < numThreads; ++t)
        EXPECT_EQ(results[t], expected[t]) << t;
}
