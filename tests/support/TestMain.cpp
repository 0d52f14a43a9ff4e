/*
 * Runs the tests in a home of their own: makes a fresh temporary folder, points HOME and
 * XDG_DATA_HOME into it, sets the time zone to UTC, and removes the folder once the tests have
 * run.
 */
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace
{
std::string makeTemporaryHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/kel-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}
} // namespace

namespace kel_test
{
const std::string& TemporaryFolder()
{
    static const std::string folder = makeTemporaryHome();
    return folder;
}
} // namespace kel_test

int main(int argc, char** argv)
{
    const std::string& home = kel_test::TemporaryFolder();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();

    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
