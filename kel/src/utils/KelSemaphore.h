#pragma once

#if defined(__APPLE__)
#include <mach/semaphore.h>
#else
#include <semaphore.h>
#endif

namespace kel
{
/**
    A counting semaphore on one the platform has: an unnamed POSIX semaphore, or a Mach semaphore
    on macOS (where unnamed POSIX semaphores are not implemented). It starts at 0.

    Post never locks or allocates, so the audio thread may wake a worker with it. Wait sleeps
    until a post; it starts again after an interruption by a signal, and raises on any other
    failure (it never retries one).
*/
class Semaphore
{
public:
    /** Raises kel::Exception "Cannot create a semaphore" with the system's reason when the
        platform makes none. */
    Semaphore();
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    /** Adds one to the count (wakes one waiter). */
    void Post() noexcept;

    /** Waits until the count is above 0 and takes one. Raises kel::Exception "Cannot wait on a
        semaphore" with the system's reason when the wait fails. */
    void Wait();

private:
#if defined(__APPLE__)
    semaphore_t semaphore;
#else
    sem_t semaphore;
#endif
};
} // namespace kel
