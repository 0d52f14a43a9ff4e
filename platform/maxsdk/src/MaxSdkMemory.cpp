// Reading memory of this process through the kernel: an unreadable address is an error, not a fault.

#include "MaxSdkMemory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

extern "C" int maxsim_readmemory(const void* address, void* destination, size_t size)
{
    const pid_t self = getpid();
    size_t done = 0;
    while (done < size)
    {
        iovec local{static_cast<char*>(destination) + done, size - done};
        // The address is only a number until the kernel checks it: no pointer arithmetic on it.
        iovec remote{reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) + done), size - done};
        const ssize_t copied = process_vm_readv(self, &local, 1, &remote, 1, 0);
        if (copied > 0)
        {
            done += static_cast<size_t>(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 && (errno == ENOSYS || errno == EPERM))
        {
            std::memcpy(static_cast<char*>(destination) + done, static_cast<const char*>(address) + done, size - done);
            return 0;
        }
        // EFAULT, or nothing more copied: the first byte not copied cannot be read.
        return 1;
    }
    return 0;
}
