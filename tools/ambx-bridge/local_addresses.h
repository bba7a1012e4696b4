// This machine's IPv4 addresses, which the E1.31 input binds one by one, and
// a socket that becomes readable whenever one comes or goes: a bridge started
// before the network is up takes unicast on an address that comes later.
#pragma once

#include <netinet/in.h>

#include <span>

namespace ambx::bridge {

// Fills `addresses` from the start and returns how many this machine has,
// which may be more than fitted; -1 with errno set when they cannot be read.
int local_addresses(std::span<in_addr> addresses);

// The broadcast address of the network that `address` of this machine is
// on (127.255.255.255 for 127.0.0.1/8); INADDR_NONE when it has none.
in_addr directed_broadcast(in_addr address);

// A netlink socket told of every IPv4 address added or removed; -1 with
// errno set.
int watch_local_addresses();
// Reads what the socket was told: the addresses are then read again whole,
// so what it said does not matter, only that it said something.
void drain_address_news(int fd);

} // namespace ambx::bridge
