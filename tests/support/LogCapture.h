#pragma once

#include "common/KelConsoleLog.h"

#include <gtest/gtest.h>

#include <string>

namespace kel_test
{
/** Runs fn with the library log sent to standard output and returns what it printed. */
template <typename Fn>
std::string LogOf(Fn&& fn)
{
    const int32_t saved = kel::ConsoleLog::type;
    kel::ConsoleLog::type = 2;
    testing::internal::CaptureStdout();
    fn();
    const std::string out = testing::internal::GetCapturedStdout();
    kel::ConsoleLog::type = saved;
    return out;
}
} // namespace kel_test
