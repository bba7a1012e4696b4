// Loaded into a program under test with LD_PRELOAD: epoll turns down every
// TCP connection it is asked to watch, as it does once the user's watch limit
// (fs.epoll.max_user_watches) is reached, while listening sockets, UDP and
// everything else are watched as usual.
#include <dlfcn.h>
#include <errno.h>
#include <sys/epoll.h>
#include <sys/socket.h>

namespace {

bool tcp_connection(int fd)
{
    int domain = 0, type = 0, listening = 0;
    socklen_t size = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0) return false;
    size = sizeof type;
    getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size);
    size = sizeof listening;
    getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
    return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM && listening == 0;
}

} // namespace

extern "C" int epoll_ctl(int epoll_fd, int operation, int fd, epoll_event *event)
{
    using Real = int (*)(int, int, int, epoll_event *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "epoll_ctl"));
    if (operation == EPOLL_CTL_ADD && tcp_connection(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(epoll_fd, operation, fd, event);
}
