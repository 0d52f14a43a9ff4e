/*
 * Puts a connect() of the process's own in front of the next definition of that name, counting
 * each call whose address is an X server's local socket and passing the arguments on unchanged.
 */
#include "XConnections.h"

#include "NextSymbol.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace
{
using Connect = int (*)(int, const struct sockaddr*, socklen_t);

std::atomic<long> tried{0};

/** Whether the address is an X server's local socket; an abstract name starts with a zero. */
bool isXSocket(const struct sockaddr* address, socklen_t length)
{
    if (address == nullptr || address->sa_family != AF_UNIX || length <= offsetof(struct sockaddr_un, sun_path))
        return false;
    const auto* local = reinterpret_cast<const struct sockaddr_un*>(address);
    const size_t size = length - offsetof(struct sockaddr_un, sun_path);
    const char prefix[] = "/tmp/.X11-unix/X";
    const size_t start = size > 0 && local->sun_path[0] == '\0' ? 1 : 0;
    // The size bounds the compare, as sun_path need not end in a zero. The prefix is 16 bytes, so
    // an abstract name needs 17.
    return size >= start + sizeof(prefix) - 1 && std::memcmp(local->sun_path + start, prefix, sizeof(prefix) - 1) == 0;
}
} // namespace

extern "C" int connect(int socket, const struct sockaddr* address, socklen_t length)
{
    static const auto next = kel_test::NextSymbol<Connect>("connect");
    // Counted before the call, so that a refused connection counts too.
    if (isXSocket(address, length))
        tried.fetch_add(1);
    return next(socket, address, length);
}

long kel_test::XConnectionsTried()
{
    return tried.load();
}
