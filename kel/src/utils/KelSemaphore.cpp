#include "utils/KelSemaphore.h"

#include "common/KelException.h"
#include "common/KelExceptions.h"

#if defined(__APPLE__)
#include <mach/mach.h>
#include <mach/mach_error.h>
#else
#include <cerrno>
#endif

namespace kel
{
namespace
{
[[noreturn]] void raise(const char* what, const String& reason, const char* where)
{
    throw Exception(String(what) << reason, SourceLineInfo(String(where)), true, false);
}

#if defined(__APPLE__)
String machReason(kern_return_t result)
{
    return String(" (") << mach_error_string(result) << ")";
}
#endif
} // namespace

#if defined(__APPLE__)

Semaphore::Semaphore()
{
    const kern_return_t result = semaphore_create(mach_task_self(), &semaphore, SYNC_POLICY_FIFO, 0);
    if (result != KERN_SUCCESS)
        raise("Cannot create a semaphore", machReason(result), "Semaphore::Semaphore");
}

Semaphore::~Semaphore()
{
    semaphore_destroy(mach_task_self(), semaphore);
}

void Semaphore::Post() noexcept
{
    semaphore_signal(semaphore);
}

void Semaphore::Wait()
{
    kern_return_t result;
    // An interrupted wait (KERN_ABORTED) has taken nothing: it starts again.
    while ((result = semaphore_wait(semaphore)) == KERN_ABORTED)
    {
    }
    if (result != KERN_SUCCESS)
        raise("Cannot wait on a semaphore", machReason(result), "Semaphore::Wait");
}

#else

Semaphore::Semaphore()
{
    if (sem_init(&semaphore, 0, 0) != 0)
        raise("Cannot create a semaphore", exceptions::SystemReason(errno), "Semaphore::Semaphore");
}

Semaphore::~Semaphore()
{
    sem_destroy(&semaphore);
}

void Semaphore::Post() noexcept
{
    // sem_post fails only past the largest count, when a waiter is woken anyway.
    sem_post(&semaphore);
}

void Semaphore::Wait()
{
    int result;
    // A wait interrupted by a signal (EINTR) has taken nothing: it starts again.
    while ((result = sem_wait(&semaphore)) != 0 && errno == EINTR)
    {
    }
    if (result != 0)
        raise("Cannot wait on a semaphore", exceptions::SystemReason(errno), "Semaphore::Wait");
}

#endif
} // namespace kel
