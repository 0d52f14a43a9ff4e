/*
 * Puts a rename() in front of the C library's: under one lock it compares the target with the path
 * a RenameFailure has set, then either refuses with the set error or passes the call on. An empty
 * stored path means that nothing is refused.
 */
#include "RenameFailure.h"

#include "NextSymbol.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace
{
using Rename = int (*)(const char*, const char*);

std::mutex lock;
std::string failingTarget;
int failureError = 0;
std::atomic<long> refused{0};

Rename systemRename()
{
    static const Rename f = kel_test::NextSymbol<Rename>("rename");
    return f;
}
} // namespace

namespace kel_test
{
RenameFailure::RenameFailure(const std::string& target, int error)
{
    std::lock_guard<std::mutex> guard(lock);
    failingTarget = target;
    failureError = error;
    refused = 0;
}

RenameFailure::~RenameFailure()
{
    std::lock_guard<std::mutex> guard(lock);
    failingTarget.clear();
}

long RenameFailure::Refused() const
{
    return refused.load();
}
} // namespace kel_test

extern "C" int rename(const char* from, const char* to)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The paths are compared as text, so another spelling of the same file goes through.
        if (!failingTarget.empty() && to != nullptr && failingTarget == to)
        {
            ++refused;
            errno = failureError;
            return -1;
        }
    }
    return systemRename()(from, to);
}
