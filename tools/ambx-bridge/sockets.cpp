/*
 * Creates and sets up the IPv4 sockets that the inputs read from. The UDP and TCP openers go
 * through one helper that makes the socket, sets its options and binds it; they differ in the type
 * and in whether SO_REUSEADDR is set. A step that fails once the socket exists closes it and puts
 * errno back, so that the caller can print strerror(errno). Group membership, keepalive and peer
 * naming work on a descriptor or an address the caller holds, and close nothing.
 */
#include "tools/ambx-bridge/sockets.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ambx::bridge {
namespace {

int bound_socket(int type, const Endpoint &endpoint, bool shared)
{
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = endpoint.address;
    address.sin_port = htons(endpoint.port);
    // SO_REUSEADDR has to be set before bind to have an effect on it, so the order inside this
    // condition matters.
    if ((shared && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) ||
        bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // close may overwrite errno, and the caller needs the one that explains the failure.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int open_udp_socket(const Endpoint &endpoint) { return bound_socket(SOCK_DGRAM, endpoint, false); }

bool udp_port_free(uint16_t port)
{
    const int fd = open_udp_socket(Endpoint{true, in_addr{htonl(INADDR_ANY)}, port});
    // errno is still that of the failed socket or bind call; UnicastSockets::start prints it.
    if (fd < 0) return false;
    close(fd);
    return true;
}

int open_shared_udp_socket(const Endpoint &endpoint)
{
    return bound_socket(SOCK_DGRAM, endpoint, true);
}

bool join_multicast_group(int fd, in_addr group, in_addr interface)
{
    const int no = 0;
    ip_mreq request{};
    request.imr_multiaddr = group;
    request.imr_interface = interface;
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &no, sizeof no) == 0 &&
           setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

int open_tcp_listener(const Endpoint &endpoint)
{
    const int fd = bound_socket(SOCK_STREAM, endpoint, true);
    if (fd < 0) return -1;
    if (listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void find_vanished_peer(int fd)
{
    // 30 s of quiet, then six probes 5 s apart: gone after a minute.
    const int on = 1, idle_s = 30, interval_s = 5, probes = 6;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

void name_peer(const sockaddr_in &peer, char *text, size_t size)
{
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    snprintf(text, size, "%s:%u", address, ntohs(peer.sin_port));
}

} // namespace ambx::bridge
