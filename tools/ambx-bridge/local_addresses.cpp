/*
 * Asks the system for its IPv4 addresses and for news of their changes. Both lookups walk a fresh
 * getifaddrs() list on each call and free it before they return, so nothing is cached. The netlink
 * socket belongs to the caller, who empties it with drain_address_news() once it is readable.
 */
#include "tools/ambx-bridge/local_addresses.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ambx::bridge {

int local_addresses(std::span<in_addr> addresses)
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    size_t count = 0;
    for (const ifaddrs *i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address has a null pointer here.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if (count < addresses.size()) {
            sockaddr_in address;
            memcpy(&address, i->ifa_addr, sizeof address);
            addresses[count] = address.sin_addr;
        }
        // Counted even when it did not fit: three addresses for a span of two return 3, with two
        // filled.
        ++count;
    }
    freeifaddrs(list);
    return static_cast<int>(count);
}

in_addr directed_broadcast(in_addr address)
{
    in_addr broadcast{htonl(INADDR_NONE)};
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return broadcast;
    for (const ifaddrs *i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr ||
            i->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in own, mask;
        memcpy(&own, i->ifa_addr, sizeof own);
        memcpy(&mask, i->ifa_netmask, sizeof mask);
        if (own.sin_addr.s_addr != address.s_addr) continue;
        // Sets the host bits; with a 24-bit mask the last byte becomes 255. Both values are in
        // network order, so no conversion is needed.
        broadcast.s_addr = own.sin_addr.s_addr | ~mask.sin_addr.s_addr;
        break;
    }
    freeifaddrs(list);
    return broadcast;
}

int watch_local_addresses()
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR;
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // close() may overwrite the errno that the caller is promised.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void drain_address_news(int fd)
{
    char news[4096];
    // Per wake-up, like every other socket of the bridge; an overrun
    // (ENOBUFS) loses news, not the fact that there was some.
    for (int i = 0; i < 64; ++i) {
        const ssize_t got = recv(fd, news, sizeof news, MSG_DONTWAIT);
        if (got <= 0 && !(got < 0 && errno == ENOBUFS)) return;
    }
}

} // namespace ambx::bridge
