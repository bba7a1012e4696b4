/*
 * Moves the calling thread into a network namespace it can reconfigure freely, and back again when
 * the object goes. The constructor keeps a descriptor of the old namespace before leaving it, and
 * the destructor re-enters through that descriptor. Interfaces, addresses and routes are changed
 * by ioctl on throwaway datagram sockets, so each change acts on whichever namespace the thread is
 * in at that moment.
 */
#include "tests/support/own_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::test {
namespace {

// Reads the current flags first and ORs the new ones in, because SIOCSIFFLAGS replaces the whole
// set: adding IFF_MULTICAST must not drop IFF_UP.
bool add_loopback_flags(short flags)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    strncpy(request.ifr_name, "lo", sizeof request.ifr_name - 1);
    bool done = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | flags);
    done = done && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) close(fd);
    return done;
}

// Takes the address in host byte order. The copy relies on sockaddr and sockaddr_in having the
// same size on Linux.
sockaddr ipv4(uint32_t address)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(address);
    sockaddr out{};
    memcpy(&out, &in, sizeof in);
    return out;
}

bool route_multicast_to_loopback()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    char device[] = "lo";
    rtentry route{};
    route.rt_dst = ipv4(0xE0000000u);     // 224.0.0.0
    route.rt_genmask = ipv4(0xF0000000u); // /4
    route.rt_gateway = ipv4(0);
    route.rt_flags = RTF_UP;
    route.rt_dev = device;
    const bool done = fd >= 0 && ioctl(fd, SIOCADDRT, &route) == 0;
    if (fd >= 0) close(fd);
    return done;
}

} // namespace

OwnNetwork::OwnNetwork() : old_network_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
{
    // CLONE_NEWNET moves only the calling thread; threads already running stay in the old network.
    if (old_network_ < 0 || unshare(CLONE_NEWNET) != 0) {
        missing_ = std::string("no network namespace of its own: ") + strerror(errno);
        return;
    }
    if (!add_loopback_flags(IFF_UP))
        missing_ = std::string("cannot bring up the loopback interface: ") + strerror(errno);
}

OwnNetwork::~OwnNetwork()
{
    // setns also acts on the calling thread alone, so the object must be destroyed on the thread
    // that made it.
    if (old_network_ < 0) return;
    setns(old_network_, CLONE_NEWNET);
    close(old_network_);
}

bool OwnNetwork::add_loopback_address(const char *address)
{
    in_addr added{};
    if (inet_pton(AF_INET, address, &added) != 1) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // A label of its own, so that it stands beside 127.0.0.1 rather than for it.
    snprintf(request.ifr_name, sizeof request.ifr_name, "lo:%u", ++added_addresses_);
    // inet_pton gives network order and ipv4() expects host order, hence the ntohl.
    request.ifr_addr = ipv4(ntohl(added.s_addr));
    const bool done = fd >= 0 && ioctl(fd, SIOCSIFADDR, &request) == 0;
    if (fd >= 0) close(fd);
    return done;
}

bool OwnNetwork::bring_up_multicast()
{
    return add_loopback_flags(IFF_MULTICAST) && route_multicast_to_loopback();
}

} // namespace ambx::test
