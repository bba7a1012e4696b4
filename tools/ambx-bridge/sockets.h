// The sockets the inputs listen on: non-blocking, closed on exec, and bound
// with SO_REUSEADDR so that a restarted bridge gets its ports back at once.
// Each returns the descriptor, or -1 with errno set.
#pragma once

#include "tools/ambx-bridge/endpoint.h"

namespace ambx::bridge {

int open_udp_socket(const Endpoint &endpoint);
// Takes the group's datagrams, and only those of the groups joined here,
// however many groups other programs join on the same port.
bool join_multicast_group(int fd, in_addr group, in_addr interface);
int open_tcp_listener(const Endpoint &endpoint);
// TCP keepalive on a connection, so that a peer that vanished without a word
// (asleep, unplugged) is found within about a minute.
void find_vanished_peer(int fd);

// "ADDRESS:PORT" of a peer, for messages.
void name_peer(const sockaddr_in &peer, char *text, size_t size);

} // namespace ambx::bridge
