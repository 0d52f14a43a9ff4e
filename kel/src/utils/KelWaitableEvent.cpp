#include "utils/KelWaitableEvent.h"

#include <chrono>

namespace kel
{
WaitableEvent::~WaitableEvent() = default;

bool WaitableEvent::Wait(double timeOutMilliseconds) const
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto isSignalled = [this] { return signalled.load(); };

    if (timeOutMilliseconds < 0.0)
    {
        condition.wait(lock, isSignalled);
    }
    else if (!isSignalled())
    {
        // Bounded so that the conversion to clock ticks cannot overflow (about 31 years).
        const double bounded = timeOutMilliseconds <= 1.0e12 ? timeOutMilliseconds : 1.0e12;
        const auto timeOut = std::chrono::duration<double, std::milli>(bounded);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeOut);
        if (!condition.wait_until(lock, deadline, isSignalled))
            return false;
    }

    signalled.exchange(false);
    return true;
}

void WaitableEvent::Signal() const
{
    std::lock_guard<std::mutex> lock(mutex);
    signalled.exchange(true);
    condition.notify_all();
}
} // namespace kel
