/*
 * Plays the peers of a network server under test over plain IPv4 sockets, on loopback unless a
 * caller gives another address. Datagrams go out either from a throwaway socket or from one kept
 * open, whose port then identifies the sender. The TCP client sends whole strings and waits for
 * replies or for the close under a time bound, so a silent server ends a wait instead of hanging
 * the test.
 */
#include "tests/support/bridge_peers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace ambx::test {
namespace {

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

std::optional<in_addr> other_address()
{
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) return std::nullopt;
    std::optional<in_addr> found;
    for (const ifaddrs *entry = all; entry != nullptr && !found; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        sockaddr_in address;
        memcpy(&address, entry->ifa_addr, sizeof address);
        if ((ntohl(address.sin_addr.s_addr) >> 8) == 0xc00002) found = address.sin_addr;
    }
    freeifaddrs(all);
    return found;
}

uint16_t free_port(int type)
{
    const int fd = socket(AF_INET, type, 0);
    // Port 0 lets the kernel choose an unused port, which getsockname then reads back. The socket
    // is closed before returning so that the caller's program can bind the port itself; nothing
    // reserves it in between.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

void send_datagram(uint16_t port, const std::vector<uint8_t> &bytes, const char *to)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = loopback(port);
    // Replaces only the address; family and port stay as loopback() set them.
    inet_pton(AF_INET, to, &address.sin_addr);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&address),
           sizeof address);
    close(fd);
}

DatagramSender::DatagramSender(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in address = loopback(port);
    // Connecting a datagram socket sends nothing. It fixes the destination for send() and gives
    // the socket its local port, so name() is valid before the first datagram.
    if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        ADD_FAILURE() << "cannot aim a datagram socket at port " << port;
}

DatagramSender::~DatagramSender() { close(fd_); }

void DatagramSender::send(const std::vector<uint8_t> &bytes)
{
    ::send(fd_, bytes.data(), bytes.size(), 0);
}

std::string DatagramSender::name() const
{
    sockaddr_in own{};
    socklen_t size = sizeof own;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&own), &size);
    return "127.0.0.1:" + std::to_string(ntohs(own.sin_port));
}

LightClient::LightClient(uint16_t port, std::optional<in_addr> from)
    : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address = loopback(port);
    if (from) {
        sockaddr_in own = loopback(0);
        // The one address serves both ends: the client binds to it with a port of the kernel's
        // choice and connects to the server there, so the server sees a peer that is not
        // 127.0.0.1.
        own.sin_addr = address.sin_addr = *from;
        bind(fd_, reinterpret_cast<const sockaddr *>(&own), sizeof own);
    }
    if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd_);
        // A refused connection is no test failure here; -1 is what connected() and the destructor
        // look at.
        fd_ = -1;
    }
}

LightClient::~LightClient()
{
    if (fd_ >= 0) close(fd_);
}

bool LightClient::send(const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        // A send may take only part of the text, so the loop goes on from there. MSG_NOSIGNAL
        // turns a closed connection into an error return, where SIGPIPE would end the test
        // program.
        const ssize_t sent = ::send(fd_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

uint16_t LightClient::local_port() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
}

void LightClient::finish_sending() { shutdown(fd_, SHUT_WR); }

std::string LightClient::read_lines(int lines, std::chrono::milliseconds bound)
{
    std::string got;
    // One deadline for the whole call, so bytes that trickle in do not extend the wait.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (lines > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        // Reads a single byte at a time so that nothing after the last wanted line end is taken;
        // it stays in the socket for the next call.
        if (recv(fd_, &c, 1, 0) != 1) break;
        got += c;
        if (c == '\n') --lines;
    }
    return got;
}

bool LightClient::closed_by_server(std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    char bytes[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t got = recv(fd_, bytes, sizeof bytes, 0);
        // Data still arriving is read and dropped, because the end of the stream shows only after
        // it. A reset counts as closed too.
        if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    }
}

std::string frame_bytes(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4)
{
    // Four zero bytes, then red, green and blue of each colour, 19 bytes in all: 0x102030 becomes
    // 10 20 30.
    std::string frame(4, '\0');
    for (uint32_t c : {c0, c1, c2, c3, c4})
        for (int shift : {16, 8, 0}) frame += static_cast<char>((c >> shift) & 0xFF);
    return frame;
}

} // namespace ambx::test
