// The sockets the inputs listen on: non-blocking and closed on exec. Each
// returns the descriptor, or -1 with errno set.
#pragma once

#include "tools/ambx-bridge/endpoint.h"

#include <cstdint>

namespace ambx::bridge {

// Linux lets a second program bind a UDP port that the first bound with
// SO_REUSEADDR, if it sets it too, and from then on hands each unicast
// datagram to the socket whose address matches it more exactly, or to the
// one bound last when both match alike: the first then hears nothing, and
// nobody says so. Hence:

// The port on one address, or on every address, without SO_REUSEADDR: a
// second program that binds it fails with "Address already in use" instead
// of taking the datagrams meant for this one. UDP has no TIME_WAIT: a
// restarted bridge gets it back at once all the same.
int open_udp_socket(const Endpoint &endpoint);
// True when no socket of any program holds the port on any address: it
// binds the port on every address without SO_REUSEADDR, and lets it go.
bool udp_port_free(uint16_t port);
// The port on a single address, with SO_REUSEADDR, for a program that shares
// the port on purpose. A socket of one unicast address takes that address's
// unicast before any socket of every address does, whichever came first;
// one of a multicast group takes no unicast at all.
int open_shared_udp_socket(const Endpoint &endpoint);
// Takes the group's datagrams, and only those of the groups joined here,
// however many groups other programs join on the same port.
bool join_multicast_group(int fd, in_addr group, in_addr interface);
// With SO_REUSEADDR, so that a restarted bridge gets its port back at once
// rather than after TIME_WAIT; Linux still refuses a second listener.
int open_tcp_listener(const Endpoint &endpoint);
// TCP keepalive on a connection, so that a peer that vanished without a word
// (asleep, unplugged) is found within about a minute.
void find_vanished_peer(int fd);

// "ADDRESS:PORT" of a peer, for messages.
void name_peer(const sockaddr_in &peer, char *text, size_t size);

} // namespace ambx::bridge
