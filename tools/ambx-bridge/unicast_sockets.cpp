/*
 * Opens one shared UDP socket for each local address, or for a single given one, and hands their
 * waiting datagrams to a Reader. start first checks that nobody holds the port, then binds the
 * addresses and, when listening on every address, watches for news of further ones. Such news runs
 * the same scan again, which adds only addresses without a slot. Slots are filled in order and not
 * given back before the destructor, so addresses_ counts both the used slots and the next free
 * index.
 */
#include "tools/ambx-bridge/unicast_sockets.h"

#include "tools/ambx-bridge/local_addresses.h"
#include "tools/ambx-bridge/sockets.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::bridge {

UnicastSockets::~UnicastSockets()
{
    for (const Socket &socket : unicast_)
        if (socket.fd >= 0) close(socket.fd);
    if (news_.fd >= 0) close(news_.fd);
}

bool UnicastSockets::start(const Endpoint &endpoint, Poller &poller)
{
    // listen_on and follow_addresses use both of these, so they are set before anything is opened.
    poller_ = &poller;
    port_ = endpoint.port;
    const bool every_address = endpoint.address.s_addr == htonl(INADDR_ANY);
    // The check has to come first: the sockets opened after it set SO_REUSEADDR, which could bind
    // beside another program's socket, and once they are bound the check itself would fail.
    if (!udp_port_free(port_) ||
        !(every_address ? listen_on_every_address() : listen_on(endpoint.address))) {
        fprintf(stderr, "ambx-bridge: cannot listen for %s on UDP port %u: %s\n", protocol_, port_,
                strerror(errno));
        return false;
    }
    if (every_address) follow_addresses();
    return true;
}

bool UnicastSockets::takes(in_addr address) const
{
    // A slot whose socket could not be opened has fd -1 and does not count as taking the address.
    return std::any_of(unicast_.begin(), unicast_.begin() + addresses_, [&](const Socket &socket) {
        return socket.fd >= 0 && socket.address.s_addr == address.s_addr;
    });
}

void UnicastSockets::follow_addresses()
{
    // Set before the descriptor is watched, because on_ready reaches the sockets through this
    // pointer.
    news_.sockets = this;
    news_.fd = watch_local_addresses();
    if (news_.fd < 0 || !poller_->watch(news_.fd, EPOLLIN, &news_))
        fprintf(stderr,
                "ambx-bridge: cannot follow this machine's addresses (%s); %s unicast only "
                "on those it has now\n",
                strerror(errno), protocol_);
}

// False, with errno set, when an address this machine has cannot be had.
bool UnicastSockets::listen_on_every_address()
{
    in_addr found[most_addresses];
    const int count = local_addresses(found);
    if (count < 0) return false;
    bool all = true;
    for (int i = 0; i < count; ++i) {
        // The index is tested before found[i] is read, so a count above 16 cannot read past the
        // array.
        const bool known =
            i < most_addresses &&
            std::any_of(unicast_.begin(), unicast_.begin() + addresses_, [&](const Socket &socket) {
                return socket.address.s_addr == found[i].s_addr;
            });
        if (known) continue;
        if (i >= most_addresses || addresses_ == most_addresses) {
            if (!said_too_many_)
                fprintf(stderr, "ambx-bridge: %s unicast on %d addresses of this machine only\n",
                        protocol_, most_addresses);
            said_too_many_ = true;
            break;
        }
        // listen_on stands on the left so that it runs even after an earlier failure; one address
        // that cannot be had does not cost the others their sockets.
        all = listen_on(found[i]) && all;
    }
    return all;
}

// An address whose port cannot be had keeps its slot, so that it is said once.
bool UnicastSockets::listen_on(in_addr address)
{
    // The caller makes sure that a slot is free. The poller is given the slot's own address, which
    // stays valid because the array never moves its elements.
    Socket &socket = unicast_[addresses_++];
    socket.reader = &reader_;
    socket.address = address;
    socket.fd = open_shared_udp_socket(Endpoint{true, address, port_});
    if (socket.fd >= 0 && poller_->watch(socket.fd, EPOLLIN, &socket)) return true;
    const int error = errno;
    if (socket.fd >= 0) close(socket.fd);
    socket.fd = -1;
    errno = error;
    return false;
}

void UnicastSockets::AddressNews::on_ready(uint32_t, int64_t)
{
    // Empties the descriptor first; the scan below reads the addresses afresh and does not depend
    // on what the news said.
    drain_address_news(fd);
    const int before = sockets->addresses_;
    if (sockets->listen_on_every_address()) return;
    const int error = errno;
    // Only slots added by this scan are reported. An address that failed earlier keeps its slot,
    // is known to the scan and is not tried or named again.
    for (int i = before; i < sockets->addresses_; ++i) {
        const Socket &socket = sockets->unicast_[i];
        if (socket.fd >= 0) continue;
        char name[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &socket.address, name, sizeof name);
        fprintf(stderr, "ambx-bridge: cannot listen for %s on %s, UDP port %u: %s\n",
                sockets->protocol_, name, sockets->port_, strerror(error));
    }
}

void UnicastSockets::Socket::on_ready(uint32_t, int64_t now_ns)
{
    reader->read_datagrams(fd, address, now_ns);
}

} // namespace ambx::bridge
